// The envelope trainer's node classes, lookup and graph build.
#include "eartraining/appenvelopetrainer.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/appstrings.h"
#include "foundation/appdebug.h"
#include "foundation/apputils.h"
#include "shell/cvn_admin.h"

namespace {

// Null for a null node as well as for one of another class, so a lookup that may fail can be
// passed straight in and its result tested once.
template <class T>
T* as(TXMLNode* node) {
  return dynamic_cast<T*>(node);
}

// The natural order of names: digit runs compare by value.
std::string naturalKey(const std::string& name) { return GETDIGITORDERSTRING(" " + name, 12); }

// Stable, so names whose natural keys are equal keep the order they came in.
void sortNatural(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return naturalKey(a) < naturalKey(b);
  });
}

// The edge name of a combination of step names.
std::string edgeName(std::vector<std::string> stepNames) {
  // The names are sorted in a private copy, so the edge name does not depend on the order of the
  // steps. "S2s1" and "S1s3" in either order give "e_1s3_2s1": the first letter of each name is
  // dropped and the rest is put in lower case. CALCREQUIRES relies on this to find an edge by a
  // combination it has just put together.
  sortNatural(stepNames);
  std::string name = "e";
  for (const std::string& s : stepNames) name += "_" + LOWERCASEA(s.size() > 1 ? s.substr(1) : "");
  return name;
}

// Empty items are kept: "a," gives "a" and an empty string, and an empty text gives one empty
// string. That is why the loop also runs with start equal to the size.
std::vector<std::string> splitComma(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    items.push_back(TRIMCR(text.substr(start, end - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// The entry carries the target's name and, in Obj, a direct pointer to it. The resolve methods use
// the pointer first and fall back to the name when Obj holds no such node.
TXMLNode* addReference(TXMLNode* owner, const std::string& list, TXMLNode* target) {
  TXMLNode* entry = owner->FOCN(list)->ADDNEWNODE(target->Name);
  if (entry) entry->Obj = target;
  return entry;
}

// Random numbers of the subsystem.
struct RandomState {
  std::mt19937 generator;
  bool seeded = false;
  std::function<int32_t(int32_t)> source;
};
// A function-local static, built at the first call, so it is ready whichever routine asks for it
// first.
RandomState& randomState() {
  static RandomState state;
  return state;
}

}  // namespace

// ------------------------------------------------------------ free routines

std::string TRAINERMODENAME(TTrainerMode mode) {
  switch (mode) {
    case tmGuidelines: return _S("Guidelines");
    case tmAutomatic: return _S("Automatic (A.I.)");
    case tmManual: return _S("Manual");
    case tmNeuralNetwork: return _S("Neural Network");
    case tmExtra: return _S("Extra");
    default: return std::string();
  }
}

// A number from 0 to n - 1. An installed source answers before anything else is looked at, even
// for n below 2. Without a source, n below 2 gives 0 and draws nothing, so it does not shift a
// seeded sequence.
int32_t ETRANDOM(int32_t n) {
  RandomState& state = randomState();
  if (state.source) return state.source(n);
  if (n < 2) return 0;
  if (!state.seeded) {
    std::random_device device;
    state.generator.seed(device());
    state.seeded = true;
  }
  return std::uniform_int_distribution<int32_t>(0, n - 1)(state.generator);
}

// Setting seeded as well keeps ETRANDOM from replacing this seed with one from the random device
// at its first draw.
void SETETRANDOMSEED(uint32_t seed) {
  randomState().generator.seed(seed);
  randomState().seeded = true;
}

// An empty function takes the source away again, and ETRANDOM goes back to its generator.
void SETETRANDOMSOURCE(std::function<int32_t(int32_t n)> source) {
  randomState().source = std::move(source);
}

// ------------------------------------------------------------ TETNode

int64_t TETNode::GETWEIGHT() { return GETATTRIBUTEINT("weight"); }

std::string TETNode::GETAXEMARKS() {
  TXMLNode* node = FINDNODE("axe_marks", false);
  return node ? node->GETVALUE() : std::string();
}

// The search starts at the parent and its result is kept. A failed search is not kept, so a node
// asked before it hangs under a trainer can still find it later.
TEnvelopeTrainer* TETNode::TRAINER() {
  if (!trainer_)
    for (TXMLNode* node = Parent; node; node = node->Parent)
      if (auto* trainer = as<TEnvelopeTrainer>(node)) {
        trainer_ = trainer;
        break;
      }
  return trainer_;
}

// The id is made on first demand and stored in the node, so later calls return the same one.
// Without a trainer the answer is empty and nothing is stored, since only the trainer can tell
// which ids are taken.
std::string TETNode::ID() {
  TXMLNode* node = FINDNODE("id", false);
  if (node && !node->GETVALUE().empty()) return node->GETVALUE();
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer) return std::string();
  const std::string id = trainer->ASSIGNID(as<TLine>(this) ? "L" : "S");
  FOCN("id")->SETVALUE(id);
  return id;
}

// ------------------------------------------------------------ lists

TLine* TLines::GETLINE(int32_t index) const { return as<TLine>(Items(index)); }

TStep* TSteps::GETSTEP(int32_t index) const { return as<TStep>(Items(index)); }
TStep* TSteps::FIRST() const { return GETSTEP(0); }
// The count is tested because an empty list would otherwise be asked for item -1.
TStep* TSteps::LAST() const { return Count() > 0 ? GETSTEP(Count() - 1) : nullptr; }

// ------------------------------------------------------------ TStep

namespace {

// A line's or step's title looked up without its trailing blanks, which
// stay outside ("All min ").
std::string TranslatedTitle(const std::string& title) {
  // For "All min " end becomes 7: "All min" is looked up and the blank is put back behind the
  // translation.
  size_t end = title.size();
  while (end > 0 && title[end - 1] == ' ') --end;
  // An empty or all-blank title goes back as it is, without looking up an empty text.
  if (end == 0) return title;
  return _S(title.substr(0, end)) + title.substr(end);
}

}  // namespace

std::string TStep::GETTITLE() { return TranslatedTitle(TETNode::GETTITLE()); }

std::string TLine::GETTITLE() { return TranslatedTitle(TETNode::GETTITLE()); }

std::string TStep::GETDESCRIPTION() {
  const std::string text = TXMLNode::GETDESCRIPTION();
  return text.empty() ? Name : text;
}

TLine* TStep::LINE() {
  for (TXMLNode* node = Parent; node; node = node->Parent)
    if (auto* line = as<TLine>(node)) return line;
  return nullptr;
}

TStep* TStep::NEXT() const { return as<TStep>(FINDNEXTSIBLING()); }

// A step without a "level" node counts as level 0. TLine::FIXLEVELS2 builds on that: it deletes
// the nodes and lets the walk start from zero.
int64_t TStep::LEVEL() {
  TXMLNode* node = FINDNODE("level", false);
  return node ? node->GETI64VALUE() : 0;
}

int64_t TStep::EXTRAWEIGHT() { return GETATTRIBUTEINT("extra_weight"); }

// The step's own bits, or else the union of the bits of all steps it requires. The result is
// stored as the attribute, so it is worked out once and stays until FIXFORKS deletes it.
int64_t TStep::GETFORK() {
  if (HASATTRIBUTE("fork")) return GETATTRIBUTEINT("fork");
  int64_t fork = 0;
  for (int32_t i = 0; i < REQUIRESCOUNT(); ++i)
    if (TStep* r = GETREQUIRESSTEP(i)) fork |= r->GETFORK();
  SETATTRIBUTEINT("fork", fork);
  return fork;
}

// The step's own line is searched before the whole trainer, because forms such as "root" or "#2"
// mean something different in each line. A failed search leaves Obj null, so the next call tries
// again.
TStep* TStep::resolve(TXMLNode* ref) {
  if (!ref) return nullptr;
  if (auto* step = dynamic_cast<TStep*>(ref->Obj)) return step;
  TStep* step = nullptr;
  if (TLine* line = LINE()) step = line->FINDSTEP(ref->Name);
  if (!step)
    if (TEnvelopeTrainer* trainer = TRAINER()) step = trainer->FINDSTEP(ref->Name);
  ref->Obj = step;
  return step;
}

// A "requires" list decides even when it is empty; without one, the step requires the step before
// it. An empty list therefore differs from a missing one, and GETREQUIRESSTEP must follow the same
// rule for its indexes to fit this count.
int32_t TStep::REQUIRESCOUNT() {
  if (TXMLNode* list = FINDNODE("requires", false)) return list->Count();
  return as<TStep>(FINDPREVSIBLING()) ? 1 : 0;
}

TStep* TStep::GETREQUIRESSTEP(int32_t index) {
  if (TXMLNode* list = FINDNODE("requires", false)) return resolve(list->Items(index));
  return index == 0 ? as<TStep>(FINDPREVSIBLING()) : nullptr;
}

// The mirror of REQUIRESCOUNT: an empty "required_by" list says that nothing follows, a missing
// one that the next sibling does.
int32_t TStep::REQUIREDBYCOUNT() {
  if (TXMLNode* list = FINDNODE("required_by", false)) return list->Count();
  return NEXT() ? 1 : 0;
}

TStep* TStep::GETREQUIREDBYSTEP(int32_t index) {
  if (TXMLNode* list = FINDNODE("required_by", false)) return resolve(list->Items(index));
  return index == 0 ? NEXT() : nullptr;
}

// Pushes levels up along "required_by". With standardWeight 10 and a = 1, a step with extra weight
// 3 above the root gets 0 + 10 + 3 = 13 and a plain step above that gets 23; with a = 0 they get
// 10 and 20. A step reached by several paths keeps the highest value.
void TStep::FIXLEVELS2(int64_t standardWeight, int32_t a, int32_t depth) {
  // Bounds the recursion should the requirements form a loop.
  if (depth > 10000) return;
  const int32_t count = REQUIREDBYCOUNT();
  for (int32_t i = 0; i < count; ++i) {
    TStep* t = GETREQUIREDBYSTEP(i);
    if (!t) continue;
    const int64_t level = std::max(LEVEL() + standardWeight + a * t->EXTRAWEIGHT(), t->LEVEL());
    t->FOCN("level")->SETI64VALUE(level);
    t->FIXLEVELS2(standardWeight, a, depth + 1);
  }
}

// Marks each branch with a bit of its own. With mask 0 and counter 1, a root with two followers
// gives the first bit 1 and the second bit 2, and leaves counter at 4. A lone follower takes over
// the mask unchanged. A step reached from two branches collects both bits, since each visit adds
// to what is stored.
void TStep::FIXFORKS2(int64_t& mask, int64_t& counter, int32_t depth) {
  if (depth > 10000) return;
  SETATTRIBUTEINT("fork", GETATTRIBUTEINT("fork") | mask);
  const int32_t count = REQUIREDBYCOUNT();
  for (int32_t i = 0; i < count; ++i) {
    TStep* t = GETREQUIREDBYSTEP(i);
    if (!t) continue;
    if (count > 1) {
      mask = counter;
      // Doubled as unsigned, because signed overflow is undefined. Once the top bit has been
      // handed out the counter becomes 0, and further branches add no bit.
      counter = static_cast<int64_t>(static_cast<uint64_t>(counter) * 2);
    }
    t->FIXFORKS2(mask, counter, depth + 1);
  }
}

// ------------------------------------------------------------ TLine

TSteps* TLine::STEPS() { return as<TSteps>(FOCN("steps")); }

// Made at the first request and hung directly under the line, not in "steps". It therefore does
// not count in STEPCOUNT, has no "#" position from 1 up and takes no part in the edges'
// combinations.
TStep* TLine::ROOT() {
  if (auto* root = as<TStep>(FINDNODE("root", false))) return root;
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer) return nullptr;
  return as<TStep>(ADDNODE(trainer->CREATESTEP(ID(), "root")));
}

int32_t TLine::STEPCOUNT() {
  TSteps* steps = STEPS();
  return steps ? steps->Count() : 0;
}

// Adds a step and links it to what it requires, in both directions. An empty id is built from the
// line's: the third step of "L2" becomes "S2s3". Any other id gets a leading S when it lacks one,
// because edge names drop the first character. Null without a trainer.
TStep* TLine::ADDSTEP(const std::string& id, const std::string& title, const std::string& data,
                      const std::string& requiresList, int32_t extraWeight) {
  TSteps* steps = STEPS();
  TEnvelopeTrainer* trainer = TRAINER();
  if (!steps || !trainer) return nullptr;
  // Taken before the new step is added; afterwards LAST would return the new step itself.
  TStep* last = steps->LAST();
  std::string stepId = id;
  const std::string lineId = ID();
  if (stepId.empty())
    stepId = "S" + (lineId.size() > 1 ? lineId.substr(1) : "") + "s" +
             std::to_string(steps->Count() + 1);
  else if (stepId[0] != 'S')
    stepId = "S" + stepId;
  auto* step = as<TStep>(steps->ADDNODE(trainer->CREATESTEP(lineId, stepId)));
  if (!step) return nullptr;
  step->SETTITLE(title);
  step->FOCN("id")->SETVALUE(stepId);
  step->FOCN("data")->SETVALUE(data);
  step->SETATTRIBUTEINT("extra_weight", extraWeight);

  // Without a list the step requires the one added before it, and the first step requires the
  // root. Names that FINDSTEP does not know are passed over.
  const std::string list = requiresList.empty() ? (last ? last->Name : std::string("root")) : requiresList;
  for (const std::string& item : splitComma(list)) {
    TStep* r = FINDSTEP(item);
    // A step cannot require itself: that would make the graph walks endless.
    if (!r || r == step) continue;
    addReference(r, "required_by", step);
    // Creates the list even if it stays empty. A step that requires just the root has an empty
    // "requires", which keeps REQUIRESCOUNT from assuming the step before it.
    step->FOCN("requires");
    // The root is not entered in "requires". Instead the previous step gets a "required_by" list,
    // possibly empty, so that it no longer counts this step as its follower. Example: S1, S2, then
    // S3 with "root": the root is required by S1 and S3, and S2 by none.
    if (r != ROOT())
      addReference(step, "requires", r);
    else if (last)
      last->FOCN("required_by");
  }
  return step;
}

TStep* TLine::ADDSTEP(const std::string& id, const std::string& title, const std::string& requiresList,
                      int32_t extraWeight) {
  return ADDSTEP(id, title, std::string(), requiresList, extraWeight);
}

TStep* TLine::ADDSTEP(const std::string& id, const std::string& title, int32_t extraWeight) {
  return ADDSTEP(id, title, std::string(), std::string(), extraWeight);
}

// Accepts "root" or "nil" in any case, "0" and "#0" for the root, "#2" for the second step, and
// otherwise an exact id, case included. An unreadable number becomes -1 and gives null, as does a
// position beyond the list.
TStep* TLine::FINDSTEP(const std::string& id) {
  const std::string lower = LOWERCASEA(id);
  if (lower == "root" || lower == "nil" || id == "0" || id == "#0") return ROOT();
  TSteps* steps = STEPS();
  if (!steps) return nullptr;
  if (!id.empty() && id[0] == '#') {
    const int64_t k = STRTOINT64(id.substr(1), -1);
    if (k < 1 || k > steps->Count()) return nullptr;
    return steps->GETSTEP(static_cast<int32_t>(k - 1));
  }
  for (TXMLNode* child : steps->Children()) {
    TXMLNode* node = child->FINDNODE("id", false);
    if (node && node->GETVALUE() == id) return as<TStep>(child);
  }
  return nullptr;
}

// Brings a typed step id into the form of the step names: "#2" becomes the second step's name and
// "1s2" becomes "S1s2". An empty id, one that already starts with S, and any id in a line without
// steps come back merely trimmed.
std::string TLine::NORMALIZESTEPID(const std::string& id) {
  std::string result = TRIMCR(id);
  const int32_t count = STEPCOUNT();
  if (result.empty() || result[0] == 'S' || count == 0) return result;
  if (result[0] == '#') {
    const int64_t k = STRTOINT64(result.substr(1), -1);
    if (k >= 1 && k <= count) return STEPS()->GETSTEP(static_cast<int32_t>(k - 1))->Name;
  }
  return "S" + result;
}

void TLine::FIXLEVELS2(int64_t standardWeight, int32_t a) {
  TStep* root = ROOT();
  if (!root) return;
  // The old levels must go first, because the walk takes the maximum with the stored level. With
  // an extra weight of -3, a 10 left by the pass without extra weights would hide the 7 of the
  // next one. Steps the walk does not reach stay at level 0.
  root->DELETENODE("level");
  for (TXMLNode* child : STEPS()->Children()) child->DELETENODE("level");
  root->FIXLEVELS2(standardWeight, a);
}

// ------------------------------------------------------------ TQuestion

// ------------------------------------------------------------ TEdge: steps and requirements

TStep* TEdge::resolveStep(TXMLNode* ref) {
  // An edge combines steps of several lines, so the search covers the whole trainer. A name not
  // found leaves Obj null and is looked up again at the next call.
  if (!ref) return nullptr;
  if (auto* step = dynamic_cast<TStep*>(ref->Obj)) return step;
  TStep* step = TRAINER() ? TRAINER()->FINDSTEP(ref->Name) : nullptr;
  ref->Obj = step;
  return step;
}

TEdge* TEdge::resolveEdge(TXMLNode* ref) {
  if (!ref) return nullptr;
  if (auto* edge = dynamic_cast<TEdge*>(ref->Obj)) return edge;
  TEdge* edge = TRAINER() ? TRAINER()->FINDEDGE(ref->Name) : nullptr;
  ref->Obj = edge;
  return edge;
}

// A purely manual edge has no steps of its own: it takes them from the trainer's presets, one
// entry for each line. GETSTEP must make the same choice, or its indexes would not fit this count.
int32_t TEdge::STEPCOUNT() {
  if (PUREMANUAL()) {
    TXMLNode* preset = TRAINER() ? TRAINER()->PRESETS() : nullptr;
    return preset ? preset->Count() : 0;
  }
  TXMLNode* list = FINDNODE("steps", false);
  return list ? list->Count() : 0;
}

TStep* TEdge::GETSTEP(int32_t index) {
  if (PUREMANUAL()) {
    TEnvelopeTrainer* trainer = TRAINER();
    TXMLNode* preset = trainer ? trainer->PRESETS() : nullptr;
    TXMLNode* node = preset ? preset->Items(index) : nullptr;
    TLine* line = node ? trainer->FINDLINE(node->Name) : nullptr;
    if (!line) return nullptr;
    const std::string stepId = node->GETATTRIBUTE("step");
    TStep* step = stepId.empty() ? nullptr : line->FINDSTEP(stepId);
    // A preset without a step, or with one the line does not know, falls back to the line's first
    // step.
    return step ? step : line->STEPS()->FIRST();
  }
  TXMLNode* list = FINDNODE("steps", false);
  return list ? resolveStep(list->Items(index)) : nullptr;
}

// Unlike a step, an edge has no implied neighbours: without a list it requires nothing.
int32_t TEdge::REQUIRESCOUNT() {
  TXMLNode* list = FINDNODE("requires", false);
  return list ? list->Count() : 0;
}

TEdge* TEdge::GETREQUIRES(int32_t index) {
  TXMLNode* list = FINDNODE("requires", false);
  return list ? resolveEdge(list->Items(index)) : nullptr;
}

int32_t TEdge::REQUIREDBYCOUNT() {
  TXMLNode* list = FINDNODE("required_by", false);
  return list ? list->Count() : 0;
}

TEdge* TEdge::GETREQUIREDBY(int32_t index) {
  TXMLNode* list = FINDNODE("required_by", false);
  return list ? resolveEdge(list->Items(index)) : nullptr;
}

// The index counts forced entries alone, because seen is raised just when the first condition
// holds. For the entries plain, forced, forced, index 1 gives the third.
TEdge* TEdge::GETFORCEDREQUIRES(int32_t index) {
  TXMLNode* list = FINDNODE("requires", false);
  if (!list) return nullptr;
  int32_t seen = 0;
  for (TXMLNode* entry : list->Children())
    if (!entry->GETATTRIBUTE("forced").empty() && seen++ == index) return resolveEdge(entry);
  return nullptr;
}

int64_t TEdge::LEVEL() const { return GETATTRIBUTEINT("level"); }
int64_t TEdge::ORIGPOS() const { return GETATTRIBUTEINT("pos"); }

// The union of the steps' fork bits, kept in the attribute from the first call on. It must not be
// asked for before FIXFORKS has marked the steps, or the earlier answer would stick.
int64_t TEdge::FORK() {
  if (HASATTRIBUTE("fork")) return GETATTRIBUTEINT("fork");
  int64_t fork = 0;
  for (int32_t i = 0; i < STEPCOUNT(); ++i)
    if (TStep* step = GETSTEP(i)) fork |= step->GETFORK();
  SETATTRIBUTEINT("fork", fork);
  return fork;
}

int64_t TEdge::EXTRAWEIGHT() {
  int64_t sum = 0;
  for (int32_t i = 0; i < STEPCOUNT(); ++i)
    if (TStep* step = GETSTEP(i)) sum += step->EXTRAWEIGHT();
  return sum;
}

std::string TEdge::NICK() {
  TXMLNode* node = FINDNODE("nick", false);
  return node ? node->GETVALUE() : std::string();
}

// Drops the leading "e_": "e_1s3_2s1" gives "1s3_2s1".
std::string TEdge::SHORTNAME() const { return Name.size() > 2 ? Name.substr(2) : std::string(); }

std::string TEdge::DESCRIPTION() {
  std::string text;
  for (int32_t i = 0; i < STEPCOUNT(); ++i) {
    TStep* step = GETSTEP(i);
    if (!step) continue;
    if (!text.empty()) text += ", ";
    text += step->GETDESCRIPTION();
  }
  return text;
}

void TEdge::ONLOADHV(std::vector<std::string>& lines) {
  lines.push_back(PUREMANUAL() ? "<p>Manual mode" : "<p>Active edge: " + Name);
}

// Changes the name behind the back of the parent's name index, so whoever calls this has to
// reindex afterwards, as REBUILD does once for all edges.
void TEdge::SORTSTEPSANDRENAME() {
  TXMLNode* list = FINDNODE("steps", false);
  if (!list) return;
  list->SORTBYNAME(true, false, false);
  std::vector<std::string> names;
  for (TXMLNode* ref : list->Children()) names.push_back(ref->Name);
  Name = edgeName(names);
}

// Derives an edge's requirements from those of its steps: each step in turn is replaced by a step
// it requires, and the edge with that combination becomes required. If S1s2 requires S1s1, then
// "e_1s2_2s1" requires "e_1s1_2s1". All edges must exist and be indexed before the first call.
void TEdge::CALCREQUIRES() {
  if (PUREMANUAL()) return;
  auto* edges = as<TEdges>(Parent);
  if (!edges) return;
  std::vector<std::string> names;
  std::vector<TStep*> steps;
  for (int32_t i = 0; i < STEPCOUNT(); ++i) {
    TStep* step = GETSTEP(i);
    // One step that cannot be resolved ends the work before any link is made, so an edge does not
    // end up with half its requirements.
    if (!step) return;
    steps.push_back(step);
    names.push_back(step->Name);
  }
  for (size_t p = 0; p < steps.size(); ++p) {
    const int32_t count = steps[p]->REQUIRESCOUNT();
    for (int32_t i = 0; i < count; ++i) {
      TStep* r = steps[p]->GETREQUIRESSTEP(i);
      if (!r) continue;
      std::vector<std::string> combination = names;
      combination[p] = r->Name;
      TEdge* f = edges->FINDEDGENAME(edgeName(combination));
      // The combination may have no edge, and an edge must not require itself.
      if (!f || f == this) continue;
      addReference(f, "required_by", this);
      addReference(this, "requires", f);
      f->FINDNODE("required_by", false)->SORTBYNAME(true, false, false);
      FINDNODE("requires", false)->SORTBYNAME(true, false, false);
    }
  }
}

// ------------------------------------------------------------ TEdges

TEdge* TEdges::GETEDGE(int32_t index) const { return as<TEdge>(Items(index)); }

// Maps each name to its position. With equal names the first position is kept, which is also the
// one the plain search in FINDEDGENAME would meet.
void TEdges::reindex() {
  index_.clear();
  for (int32_t i = 0; i < Count(); ++i) index_.emplace(FList[static_cast<size_t>(i)]->Name, i);
}

// An index hit counts only if the position still exists and still holds that name, since edges may
// have been renamed or moved since. Otherwise the list is searched, and a find there renews the
// index. An unknown name costs a full search each time.
TEdge* TEdges::FINDEDGENAME(const std::string& name) {
  auto it = index_.find(name);
  if (it != index_.end() && it->second < Count() && FList[static_cast<size_t>(it->second)]->Name == name)
    return as<TEdge>(FList[static_cast<size_t>(it->second)]);
  // The index is stale (or the name is unknown): look once by name.
  for (int32_t i = 0; i < Count(); ++i)
    if (FList[static_cast<size_t>(i)]->Name == name) {
      reindex();
      return as<TEdge>(FList[static_cast<size_t>(i)]);
    }
  return nullptr;
}

// Accepts a full name ("e_1s2_2s1"), the same without "e_", or one step for each line separated by
// blanks. With two lines, "#2 2s1" becomes "S1s2" and "S2s1" if S1s2 is the second step of the
// first line, and so "e_1s2_2s1".
std::string TEdges::NORMALIZEEDGEID(const std::string& id) {
  std::string text = TRIMCR(id);
  if (text.rfind("e_", 0) == 0) return text;
  if (text.find(' ') == std::string::npos) return "e_" + text;
  while (text.find("  ") != std::string::npos) text.replace(text.find("  "), 2, " ");
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t blank = text.find(' ', start);
    items.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  TEnvelopeTrainer* trainer = TRAINER();
  TLines* lines = trainer ? trainer->LINES() : nullptr;
  // The items are matched to the lines by position, so a wrong number of them cannot be
  // interpreted and the text goes back with nothing but its blanks tidied.
  if (!lines || static_cast<int32_t>(items.size()) != lines->Count()) return text;
  for (size_t i = 0; i < items.size(); ++i)
    if (TLine* line = lines->GETLINE(static_cast<int32_t>(i))) items[i] = line->NORMALIZESTEPID(items[i]);
  std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
    return LOWERCASEA(a) < LOWERCASEA(b);
  });
  std::string result = "e";
  for (const std::string& item : items)
    if (item.size() >= 2) result += "_" + item.substr(1);
  return result;
}

// Names come before nicks. "2C" is first tried as "e_2C", and if no edge has that name the nicks
// are compared with the id as it was given.
TEdge* TEdges::FINDEDGE(const std::string& id) {
  if (TEdge* edge = FINDEDGENAME(NORMALIZEEDGEID(id))) return edge;
  for (TXMLNode* child : Children())
    if (auto* edge = as<TEdge>(child); edge && edge->NICK() == id) return edge;
  return nullptr;
}

namespace {

// The length of the first path (depth first, list order) from `from` up to
// `to` along "required_by", 0 when there is none within maxDepth links.
// Edges already searched with at least as many links left are not searched
// again: they cannot lead further than they did.
int32_t pathUp(TEdge* from, TEdge* to, int32_t depth, int32_t maxDepth,
               std::unordered_map<TEdge*, int32_t>& failed) {
  if (depth >= maxDepth) return 0;
  const int32_t left = maxDepth - depth;
  auto it = failed.find(from);
  // What counts is how many links were left when the search failed. An edge that failed with 40
  // links left is skipped when reached with 30, but searched again with 60, which may lead
  // further.
  if (it != failed.end() && it->second >= left) return 0;
  for (int32_t i = 0; i < from->REQUIREDBYCOUNT(); ++i) {
    TEdge* next = from->GETREQUIREDBY(i);
    if (!next) continue;
    if (next == to) return depth + 1;
    if (const int32_t found = pathUp(next, to, depth + 1, maxDepth, failed)) return found;
  }
  failed[from] = left;
  return 0;
}

// Each query starts with an empty memory, because a failure holds for one target and for the links
// as they are now.
int32_t pathUp(TEdge* from, TEdge* to, int32_t maxDepth) {
  std::unordered_map<TEdge*, int32_t> failed;
  return pathUp(from, to, 0, maxDepth, failed);
}

TXMLNode* findEntry(TEdge* owner, const std::string& list, const std::string& name) {
  TXMLNode* node = owner->FINDNODE(list, false);
  return node ? node->FINDNODE(name, false) : nullptr;
}

}  // namespace

// Positive when b lies above a, negative when a lies above b, 0 when neither is reached within
// maxDepth links. If a is required by c and c by b, the answer is 2, and with the arguments
// swapped -2. Differing levels settle the direction, so one search is enough.
int32_t TEdges::EDGESCONNECTION(TEdge* a, TEdge* b, int32_t maxDepth) {
  const int64_t la = a->LEVEL();
  const int64_t lb = b->LEVEL();
  if (la < lb) return pathUp(a, b, maxDepth);
  if (lb < la) return -pathUp(b, a, maxDepth);
  // Equal levels (always so before the levels are computed): both ways.
  if (const int32_t up = pathUp(a, b, maxDepth)) return up;
  return -pathUp(b, a, maxDepth);
}

// Makes b require a. Any connection already there is refused, in either direction: one way the new
// link would close a loop, the other way it would add nothing. Equal edges are tested separately,
// since the path search may well answer 0 for them.
bool TEdges::SETEDGEREQUIREMENT(TEdge* a, TEdge* b) {
  if (!a || !b) return false;
  const int32_t connection = EDGESCONNECTION(a, b, 100);
  if (connection != 0 || a == b) {
    _ERROR("Illegal requirement: " + a->Name + "  " + b->Name + "  " + std::to_string(connection));
    return false;
  }
  addReference(b, "requires", a)->SETATTRIBUTE("forced", "1");
  addReference(a, "required_by", b)->SETATTRIBUTE("forced", "1");

  // No more "calc_level" on b and on everything that requires it.
  std::set<TEdge*> cleared;
  std::vector<TEdge*> pending{b};
  while (!pending.empty()) {
    TEdge* edge = pending.back();
    pending.pop_back();
    // An edge can be reached along several paths; the set makes sure its followers are walked
    // once.
    if (!cleared.insert(edge).second) continue;
    edge->DELETEATTRIBUTE("calc_level");
    for (int32_t i = 0; i < edge->REQUIREDBYCOUNT(); ++i)
      if (TEdge* next = edge->GETREQUIREDBY(i)) pending.push_back(next);
  }

  // The plain links (x requires y) of b and of everything above it.
  struct Link {
    TEdge* x;
    TEdge* y;
  };
  std::vector<Link> links;
  std::set<TEdge*> seen;
  std::vector<std::pair<TEdge*, TEdge*>> walk{{b, nullptr}};  // edge, reached from
  while (!walk.empty()) {
    auto [x, from] = walk.back();
    walk.pop_back();
    if (!seen.insert(x).second) continue;
    if (TXMLNode* list = x->FINDNODE("requires", false))
      for (int32_t i = 0; i < list->Count(); ++i) {
        // Forced links are left out, among them the one just added, which would otherwise be
        // marked as made superfluous by itself.
        if (!list->Items(i)->GETATTRIBUTE("forced").empty()) continue;
        TEdge* y = x->GETREQUIRES(i);
        if (y && y != from) links.push_back({x, y});
      }
    // Pushed backwards so that the stack hands the edges out in list order. That order decides by
    // which path an edge is reached first, and so which of its links is left out as the one it was
    // reached from.
    for (int32_t i = x->REQUIREDBYCOUNT() - 1; i >= 0; --i)
      if (TEdge* next = x->GETREQUIREDBY(i)) walk.emplace_back(next, x);
  }
  // Links to a or to anything a requires are implied by the new one.
  std::set<TEdge*> below;
  // Walks down from a over everything it requires. If a requires c and b already had a plain link
  // to c, that link is now implied by b, a, c. It is marked on both of its ends but not removed,
  // so it still counts for the levels.
  std::vector<TEdge*> down{a};
  while (!down.empty()) {
    TEdge* v = down.back();
    down.pop_back();
    if (!below.insert(v).second) continue;
    for (const Link& link : links)
      if (link.y == v) {
        if (TXMLNode* e = findEntry(link.y, "required_by", link.x->Name)) e->SETATTRIBUTE("redundant", "1");
        if (TXMLNode* e = findEntry(link.x, "requires", link.y->Name)) e->SETATTRIBUTE("redundant", "1");
      }
    for (int32_t i = 0; i < v->REQUIRESCOUNT(); ++i)
      if (TEdge* r = v->GETREQUIRES(i)) down.push_back(r);
  }
  return true;
}

// Each entry's name holds both edges as ADDREQUIREMENT wrote them: "1s1_2s1___1s2_2s1" makes the
// second edge require the first. The name is cut at the first triple underscore, and entries
// without one are passed over.
void TEdges::APPLYADDITIONALREQUIRES() {
  TEnvelopeTrainer* trainer = TRAINER();
  TXMLNode* list = trainer ? trainer->FINDNODE("requirements", false) : nullptr;
  if (!list) return;
  for (int32_t i = 0; i < list->Count(); ++i) {
    const std::string name = list->Items(i)->Name;
    const size_t bar = name.find("___");
    if (bar == std::string::npos) continue;
    trainer->SETEDGEREQUIREMENT(name.substr(0, bar), name.substr(bar + 3));
  }
}

void TEdges::FIXFORKS() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer) return;
  TLines* lines = trainer->LINES();
  for (int32_t l = 0; l < lines->Count(); ++l) {
    TLine* line = lines->GETLINE(l);
    if (!line) continue;
    // All marks are deleted before any are set, because FIXFORKS2 adds its bits to those it finds.
    line->ROOT()->DELETEATTRIBUTE("fork");
    for (TXMLNode* step : line->STEPS()->Children()) step->DELETEATTRIBUTE("fork");
  }
  // Runs on from line to line, so branches of different lines get different bits and stay apart
  // when TEdge::FORK unites them.
  int64_t counter = 1;
  for (int32_t l = 0; l < lines->Count(); ++l) {
    TLine* line = lines->GETLINE(l);
    if (!line) continue;
    int64_t mask = 0;  // one value for the whole walk of a line
    line->ROOT()->FIXFORKS2(mask, counter);
  }
}

// One pass over the levels, with the steps' extra weights (a = 1) or without them (a = 0). An
// edge's level is the sum of its steps' levels, but at least weight above each edge it requires.
// With weight 10, steps at 10 and 20 give 30; if a required edge also stands at 30, the result is
// 40.
void TEdges::fixLevelsPass(int32_t a) {
  TEnvelopeTrainer* trainer = TRAINER();
  const int64_t weight = trainer->StandardWeight;
  TLines* lines = trainer->LINES();
  for (int32_t l = 0; l < lines->Count(); ++l)
    if (TLine* line = lines->GETLINE(l)) line->FIXLEVELS2(weight, a);

  // Without a loop, each round settles at least one more link of the longest chain, so Count()
  // rounds are enough and one more finds nothing to change. In a loop the levels would rise
  // forever, and this limit ends the work.
  const int32_t limit = Count() + 1;
  bool changed = true;
  int32_t rounds = 0;
  while (changed) {
    if (rounds++ >= limit) {
      _ERROR("Envelope trainer: the edge levels do not settle: " + trainer->Name);
      break;
    }
    changed = false;
    for (TXMLNode* child : Children()) {
      auto* edge = as<TEdge>(child);
      if (!edge) continue;
      int64_t c = 0;
      for (int32_t i = 0; i < edge->STEPCOUNT(); ++i)
        if (TStep* step = edge->GETSTEP(i)) c += step->LEVEL();
      for (int32_t i = 0; i < edge->REQUIRESCOUNT(); ++i)
        if (TEdge* r = edge->GETREQUIRES(i)) c = std::max(c, r->LEVEL() + weight);
      // Levels only rise, starting from what the edge already holds, so the second pass builds on
      // the result of the first.
      if (edge->LEVEL() < c) {
        edge->SETATTRIBUTEINT("level", c);
        changed = true;
      }
    }
  }

  const std::string prefix = a == 0 ? "raw_" : "";
  // Counts the edges on each level, then numbers them within it from 1. The levels 10, 10, 20 give
  // group sizes 2, 2, 1 and positions 1, 2, 1. The pass without extra weights stores its figures
  // under "raw_" names, so the second does not overwrite them.
  std::map<int64_t, int32_t> sizes;
  for (TXMLNode* child : Children()) ++sizes[child->GETATTRIBUTEINT("level")];
  int32_t maxGroup = 0;
  for (const auto& [level, size] : sizes) maxGroup = std::max(maxGroup, size);
  SETATTRIBUTEINT(prefix + "levels", static_cast<int64_t>(sizes.size()));
  SETATTRIBUTEINT(prefix + "max_group", maxGroup);
  std::map<int64_t, int32_t> seen;
  for (TXMLNode* child : Children()) {
    const int64_t level = child->GETATTRIBUTEINT("level");
    child->SETATTRIBUTEINT(prefix + "group_size", sizes[level]);
    child->SETATTRIBUTEINT(prefix + "group_pos", ++seen[level]);
    if (a == 0) child->SETATTRIBUTEINT("raw_level", level);
  }
}

void TEdges::FIXLEVELS() {
  if (!TRAINER()) return;
  fixLevelsPass(0);
  fixLevelsPass(1);
  // Dense rank of the levels.
  std::set<int64_t> distinct;
  for (TXMLNode* child : Children()) distinct.insert(child->GETATTRIBUTEINT("level"));
  std::map<int64_t, int64_t> rank;
  int64_t index = 0;
  // The set runs in ascending order, so the levels 10, 20, 35 become 0, 1, 2. From here on "level"
  // is a rank and no longer a sum of weights; the weighted value of the first pass remains in
  // "raw_level".
  for (int64_t level : distinct) rank[level] = index++;
  for (TXMLNode* child : Children())
    child->SETATTRIBUTEINT("level", rank[child->GETATTRIBUTEINT("level")]);
  SETATTRIBUTEINT("levels", distinct.empty() ? 0 : index);
}

// A nick is the level counted from 1, followed by letters for the place within the level, ordered
// by fork and then by position. It needs final levels and forks. The third edge of level 1 becomes
// "2C".
void TEdges::FIXNICKS() {
  std::vector<TEdge*> order;
  for (TXMLNode* child : Children())
    if (auto* edge = as<TEdge>(child)) order.push_back(edge);
  struct Key {
    int64_t level, fork, pos;
  };
  std::vector<std::pair<Key, TEdge*>> keyed;
  for (TEdge* edge : order) keyed.push_back({{edge->LEVEL(), edge->FORK(), edge->ORIGPOS()}, edge});
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
    if (x.first.level != y.first.level) return x.first.level < y.first.level;
    if (x.first.fork != y.first.fork) return x.first.fork < y.first.fork;
    return x.first.pos < y.first.pos;
  });
  int64_t j = 0;
  int64_t lastLevel = -1;
  bool first = true;
  for (const auto& [key, edge] : keyed) {
    if (first || key.level != lastLevel)
      j = 0;
    else
      ++j;
    first = false;
    lastLevel = key.level;
    std::string letters;
    int64_t n = j;
    // Plain base 26 with A as zero, built from the last letter forward: place 25 gives "Z" and
    // place 26 gives "BA".
    do {
      letters.insert(letters.begin(), static_cast<char>('A' + n % 26));
      n /= 26;
    } while (n > 0);
    edge->FOCN("nick")->SETVALUE(std::to_string(key.level + 1) + letters);
  }
}

// Mode 1 orders by level, then fork, extra weight and original position; any other mode by
// original position alone. Children that are no edges get key 0.
void TEdges::SORTEDGES(int32_t mode) {
  int64_t p = 1, x = 1, f = 1;
  std::vector<std::pair<int64_t, TXMLNode*>> keyed;
  for (TXMLNode* child : Children())
    if (auto* edge = as<TEdge>(child)) {
      p = std::max(p, edge->ORIGPOS() + 1);
      x = std::max(x, edge->EXTRAWEIGHT() + 1);
      f = std::max(f, edge->FORK() + 1);
    }
  for (TXMLNode* child : Children()) {
    auto* edge = as<TEdge>(child);
    int64_t key = edge ? edge->ORIGPOS() : 0;
    // Packs four fields into one number. Each factor is one more than the largest value of its
    // field, so for values from 0 up a lower field cannot spill into a higher one. With p = 10, x
    // = 4, f = 3, an edge of level 2, fork 1, extra weight 3 and position 7 gets 10 * (4 * (3 * 2
    // + 1) + 3) + 7 = 317.
    if (edge && mode == 1)
      key += p * (x * (f * edge->LEVEL() + edge->FORK()) + edge->EXTRAWEIGHT());
    keyed.emplace_back(key, child);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  bool moved = false;
  for (size_t i = 0; i < keyed.size(); ++i) {
    moved = moved || FList[i] != keyed[i].second;
    FList[i] = keyed[i].second;
  }
  if (moved) ORDERCHANGED();
  // The index holds positions, which the sort has just changed.
  reindex();
}

// The mode is kept in the history's values, where GETSORTMODE reads it back; without a history the
// edges are sorted but the choice is not remembered.
void TEdges::SETSORTMODE(int32_t mode) {
  TEnvelopeTrainer* trainer = TRAINER();
  if (trainer && trainer->History) trainer->History->Values->SETINT("sort_mode", mode);
  SORTEDGES(mode);
}

int32_t TEdges::GETSORTMODE() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer || !trainer->History) return 0;
  return static_cast<int32_t>(trainer->History->Values->GETINT("sort_mode"));
}

// Counts the "requires" side alone, as every link also stands in the other edge's "required_by"
// and would be counted twice.
void TEdges::CALCSTATS() {
  int64_t requireCount = 0, redundant = 0;
  for (TXMLNode* child : Children())
    if (TXMLNode* list = child->FINDNODE("requires", false))
      for (TXMLNode* entry : list->Children()) {
        ++requireCount;
        if (!entry->GETATTRIBUTE("redundant").empty()) ++redundant;
      }
  if (TEnvelopeTrainer* trainer = TRAINER()) {
    trainer->FOCN("~count_requires")->SETI64VALUE(requireCount);
    trainer->FOCN("~count_redundant")->SETI64VALUE(redundant);
  }
}

// Builds the whole graph anew from the lines' steps. Pointers to earlier edges must not be used
// afterwards.
void TEdges::REBUILD() {
  TEnvelopeTrainer* trainer = TRAINER();
  if (!trainer) return;
  // 1. No edges.
  CLEARDATA(true);
  index_.clear();

  // 2. The cross product of the lines' steps, each with its position code.
  struct Combination {
    std::vector<TStep*> steps;
    std::string code;
  };
  std::vector<Combination> combinations;
  bool started = false;
  TLines* lines = trainer->LINES();
  for (int32_t l = 0; l < lines->Count(); ++l) {
    TLine* line = lines->GETLINE(l);
    if (!line) continue;
    std::vector<TStep*> steps;
    for (TXMLNode* child : line->STEPS()->Children())
      if (auto* step = as<TStep>(child)) steps.push_back(step);
    if (!started || combinations.empty()) {
      combinations.clear();
      // The first line that has steps starts the list with one combination for each of them; each
      // later line multiplies it. Lines of 3, 4 and 2 steps give 24 combinations, the last of them
      // with the code "2.3.1".
      for (size_t d = 0; d < steps.size(); ++d) combinations.push_back({{steps[d]}, std::to_string(d)});
      started = !combinations.empty();
      continue;
    }
    std::vector<Combination> next;
    next.reserve(combinations.size() * steps.size());
    for (const Combination& e : combinations)
      for (size_t i = 0; i < steps.size(); ++i) {
        Combination c = e;
        c.steps.push_back(steps[i]);
        c.code += "." + std::to_string(i);
        next.push_back(std::move(c));
      }
    combinations = std::move(next);
  }

  // 3. Sorted by the position codes (as text): "pos".
  std::stable_sort(combinations.begin(), combinations.end(),
                   [](const Combination& a, const Combination& b) { return a.code < b.code; });
  // The codes were compared as text, so "10.0" stands before "2.0". The resulting position is the
  // last tie-break in FIXNICKS and SORTEDGES.
  for (size_t pos = 0; pos < combinations.size(); ++pos) {
    const Combination& c = combinations[pos];
    std::string name = "e";
    for (TStep* step : c.steps) name += "_" + step->Name.substr(1);
    auto* edge = as<TEdge>(ADDNEWNODE(name));
    if (!edge) continue;
    TXMLNode* list = edge->FOCN("steps");
    for (TStep* step : c.steps)
      if (TXMLNode* ref = list->ADDNEWNODE(step->Name)) ref->Obj = step;
    edge->SETATTRIBUTEINT("pos", static_cast<int64_t>(pos));
    // 4. The steps in natural order name the edge.
    edge->SORTSTEPSANDRENAME();
  }
  // All edges have been renamed since they were added, and CALCREQUIRES finds its partners by
  // name.
  reindex();

  // 5.-8.
  for (TXMLNode* child : Children())
    if (auto* edge = as<TEdge>(child)) edge->CALCREQUIRES();
  // The order matters: the levels follow the requirements, so the forced ones come first; nicks
  // need levels and forks; the sort needs both as well.
  APPLYADDITIONALREQUIRES();
  FIXFORKS();
  FIXLEVELS();
  FIXNICKS();
  SORTEDGES(1);
  // The place after sorting, which UPDATEOPENEDGELIST uses to line up edges that are new to its
  // list.
  for (int32_t i = 0; i < Count(); ++i) Items(i)->SETATTRIBUTEINT("pos2", i);
  // 9.
  LOADSTATUSFROMHISTORY();
}

// ------------------------------------------------------------ TEnvelopeTrainer

TEnvelopeTrainer::TEnvelopeTrainer() = default;

TEnvelopeTrainer::~TEnvelopeTrainer() { FREE(); }

void TEnvelopeTrainer::Deleter::operator()(TEnvelopeTrainer* trainer) const {
  if (!trainer) return;
  // FREE runs while the object is still whole. Called from the destructor alone, a virtual call in
  // it would no longer reach a derived class.
  trainer->FREE();
  delete trainer;
}

void TEnvelopeTrainer::FREE() {
  // The deleter and the destructor both come through here, and the second call must do nothing.
  if (freed_) return;
  freed_ = true;
  CurrentEdge = nullptr;
  // The panel belongs to its parent and may outlive the trainer.
  if (InfoPanel) {
    InfoPanel->SETTRAINER(nullptr);
    InfoPanel->Invalidate();
    InfoPanel = nullptr;
  }
  // Runs while the history and the nodes still exist, so it can still read them.
  ONDESTROY();
  if (History) {
    // The history may outlive the trainer, so its pointer back is cleared first. It is deleted
    // here only when it has no owner that would do so.
    History->Trainer = nullptr;
    if (!History->Owner()) delete History;
    History = nullptr;
  }
  // Holds plain pointers to the edges, so it is emptied before the nodes are deleted.
  OpenEdges.clear();
  CLEARDATA(false);
}

// Picks the class of a new node. The fixed names are tested before the parent, so "steps" gives a
// TSteps wherever it is created; after them the parent's class decides, and what is left becomes
// an ordinary node.
std::unique_ptr<TXMLNode> TEnvelopeTrainer::CREATENODE(const std::string& name, TXMLNode* parent) {
  if (name == "lines") return TXMLNode::CREATE<TLines>(name);
  if (name == "steps") return TXMLNode::CREATE<TSteps>(name);
  if (name == "edges") return TXMLNode::CREATE<TEdges>(name);
  if (name == "qq") return TXMLNode::CREATE<TQuestions>(name);
  if (name == "axe") return CREATEAXE();
  if (name == "old_q") return TXMLNode::CREATE<TOldQuestions>(name);
  if (name == "old_e") return TXMLNode::CREATE<TOldEdges>(name);
  if (as<TQuestions>(parent)) return CREATEQUESTION(name);
  if (as<TLines>(parent)) return TXMLNode::CREATE<TLine>(name);
  // The parent is the "steps" list, so the line whose name is passed on is one level further up.
  if (as<TSteps>(parent))
    return CREATESTEP(parent->Parent ? parent->Parent->Name : std::string(), name);
  if (as<TEdges>(parent)) return CREATEEDGE(name);
  return GETXMLNODE(name);
}

std::unique_ptr<TEdge> TEnvelopeTrainer::CREATEEDGE(const std::string& name) {
  return TXMLNode::CREATE<TEdge>(name);
}

std::unique_ptr<TStep> TEnvelopeTrainer::CREATESTEP(const std::string& lineId, const std::string& name) {
  return TXMLNode::CREATE<TStep>(name);
}

std::unique_ptr<TAxeInterface> TEnvelopeTrainer::CREATEAXE() {
  return TXMLNode::CREATE<TAxeInterface>("axe");
}

std::unique_ptr<TQuestion> TEnvelopeTrainer::CREATEQUESTION(const std::string& name) {
  return TXMLNode::CREATE<TQuestion>(name);
}

// The defaults are set before CREATELINES, so a standard weight chosen there is the one REBUILD
// uses for the levels. The history comes first of all, because the edges take their status from
// it.
void TEnvelopeTrainer::CREATE(TEnvelopeHistory* history) {
  IdleTimeout = 120;
  NextDelay = 1000;
  RepeatDelay = 1000;
  StandardWeight = 10;
  OpenEdges.clear();
  CREATEHISTORY(history);
  CREATELINES();
  REBUILD(false);
  ONCREATE();
}

void TEnvelopeTrainer::CREATEHISTORY(TEnvelopeHistory* history) {
  History = history ? history
                    : TAppHistory::CREATE<TEnvelopeHistory>(nullptr, HISTORYMODULEID(),
                                                            HISTORYCLIENTID(), 3);
  History->Trainer = this;
  History->LOAD(HISTORYDIR());
}

std::string TEnvelopeTrainer::HISTORYCLIENTID() {
  const std::string id = CVNADMIN ? CVNADMIN->CLIENTID() : std::string();
  return id.empty() ? std::string("0") : id;
}

void TEnvelopeTrainer::DUMP(const std::string& text) {
  if (OnDump) OnDump(text);
}

// A plus sign anywhere in the id marks the line as inclusive and is removed: "+2" gives the
// inclusive line "L2". An empty id is numbered by the count of lines. The leading L matters
// because ADDSTEP replaces the first character when it builds step ids.
TLine* TEnvelopeTrainer::ADDLINE(const std::string& id, const std::string& title) {
  std::string lineId = id;
  bool inclusive = false;
  for (size_t plus = lineId.find('+'); plus != std::string::npos; plus = lineId.find('+')) {
    lineId.erase(plus, 1);
    inclusive = true;
  }
  TLines* lines = LINES();
  if (lineId.empty())
    lineId = "L" + std::to_string(lines->Count() + 1);
  else if (lineId[0] != 'L')
    lineId = "L" + lineId;
  auto* line = as<TLine>(lines->ADDNEWNODE(lineId));
  if (!line) return nullptr;
  line->FOCN("id")->SETVALUE(lineId);
  line->SETTITLE(title);
  if (inclusive) line->SETATTRIBUTE("inclusive", "1");
  return line;
}

// Only notes the wish. It takes effect when the edges are next rebuilt, so the edges need not
// exist yet.
void TEnvelopeTrainer::ADDREQUIREMENT(const std::string& a, const std::string& b) {
  FOCN("requirements")->FOCN(a + "___" + b);
}

void TEnvelopeTrainer::SETLEVELUP(int32_t upHit, int32_t upTot, int32_t dnErr, int32_t dnTot) {
  LevelUpHit = upHit;
  LevelUpTot = upTot;
  LevelDnErr = dnErr;
  LevelDnTot = dnTot;
}

void TEnvelopeTrainer::SETSTANDARDWEIGHT(int32_t weight) {
  // A value out of range is ignored and the old one stays. At least 1 is needed for an edge to
  // stand above those it requires.
  if (weight >= 1 && weight <= 100) StandardWeight = weight;
}

// Does nothing without lines, and keeps existing edges unless forced.
void TEnvelopeTrainer::REBUILD(bool force) {
  TXMLNode* lines = FINDNODE("lines", false);
  if (!lines || lines->Count() == 0) return;
  if (EDGES()->Count() > 0 && !force) return;
  // Loaded before the edges are built, because their rebuild ends by taking the status from the
  // history.
  if (History) History->LOAD(History->LoadFolder.empty() ? HISTORYDIR() : History->LoadFolder);
  EDGES()->REBUILD();
  EDGES()->CALCSTATS();
  UPDATEOPENEDGELIST();
}

// These accessors create their node when it is missing. The lookups below use FINDNODE instead, so
// that asking for an id does not add an empty list.
TLines* TEnvelopeTrainer::LINES() { return as<TLines>(FOCN("lines")); }
TEdges* TEnvelopeTrainer::EDGES() { return as<TEdges>(FOCN("edges")); }
TAxeInterface* TEnvelopeTrainer::AXE() { return as<TAxeInterface>(FOCN("axe")); }
TOldQuestions* TEnvelopeTrainer::OLDQUESTIONS() { return as<TOldQuestions>(FOCN("old_q")); }
TOldEdges* TEnvelopeTrainer::OLDEDGES() { return as<TOldEdges>(FOCN("old_e")); }

TLine* TEnvelopeTrainer::FINDLINE(const std::string& id) {
  TXMLNode* lines = FINDNODE("lines", false);
  if (!lines) return nullptr;
  for (TXMLNode* child : lines->Children()) {
    TXMLNode* node = child->FINDNODE("id", false);
    if (node && node->GETVALUE() == id) return as<TLine>(child);
  }
  return nullptr;
}

// The first line that knows the id wins. Forms relative to a line, such as "root" or "#2", are
// thus answered by the first line that can, and belong in TLine::FINDSTEP.
TStep* TEnvelopeTrainer::FINDSTEP(const std::string& id) {
  auto* lines = as<TLines>(FINDNODE("lines", false));
  if (!lines) return nullptr;
  for (int32_t i = 0; i < lines->Count(); ++i)
    if (TLine* line = lines->GETLINE(i))
      if (TStep* step = line->FINDSTEP(id)) return step;
  return nullptr;
}

TETNode* TEnvelopeTrainer::FINDID(const std::string& id) {
  if (TLine* line = FINDLINE(id)) return line;
  return FINDSTEP(id);
}

TEdge* TEnvelopeTrainer::FINDEDGE(const std::string& id) { return EDGES()->FINDEDGE(id); }

// Tries 1001, 1002 and so on until neither a line nor a step has the id. The id is not reserved,
// so the caller must store it before asking for another, as TETNode::ID does.
std::string TEnvelopeTrainer::ASSIGNID(const std::string& prefix) {
  for (int64_t n = 1001;; ++n) {
    const std::string id = prefix + std::to_string(n);
    if (!FINDID(id)) return id;
  }
}

// An id that finds no edge passes null on, which is refused with false.
bool TEnvelopeTrainer::SETEDGEREQUIREMENT(const std::string& a, const std::string& b) {
  return EDGES()->SETEDGEREQUIREMENT(FINDEDGE(a), FINDEDGE(b));
}

void TEnvelopeTrainer::FIREEVENT(TTrainerEvent event, TObject* object) {
  if (OnEvent) OnEvent(this, event, object);
}

void TEnvelopeTrainer::UPDATEOPENEDGELIST() {
  OpenEdges.clear();
  TEdges* edges = EDGES();
  std::unordered_map<TXMLNode*, int32_t> place;
  for (int32_t i = 0; i < edges->Count(); ++i) {
    // The position in the edge list breaks ties in the sorts below, so their result does not
    // depend on the order in which the edges were collected.
    place[edges->Items(i)] = i;
    TEdge* edge = edges->GETEDGE(i);
    if (edge && (edge->ISOPEN() || edge->ISREDO() || edge->ISFAILED1ST())) {
      OpenEdges.push_back(edge);
      edge->SETLAST(false);
    }
  }
  // With nothing open, to redo or failed the first time, the failed edges take their place.
  if (OpenEdges.empty())
    for (int32_t i = 0; i < edges->Count(); ++i)
      if (TEdge* edge = edges->GETEDGE(i); edge && edge->ISFAILED()) OpenEdges.push_back(edge);

  auto sortBy = [&](const std::string& field, bool attribute) {
    std::stable_sort(OpenEdges.begin(), OpenEdges.end(), [&](TXMLNode* a, TXMLNode* b) {
      const int64_t x = attribute ? a->GETATTRIBUTEINT(field) : a->I64VAL(field, 0);
      const int64_t y = attribute ? b->GETATTRIBUTEINT(field) : b->I64VAL(field, 0);
      if (x != y) return x < y;
      return place[a] < place[b];
    });
  };
  // Edges already numbered keep their order and new ones go behind them by "pos2". The indexes 4,
  // 0, 2, 0 first become 4, 5, 2, 6, and after sorting are renumbered 1 to 4 without gaps.
  int64_t j = 0;
  for (TXMLNode* edge : OpenEdges) j = std::max(j, edge->I64VAL("_index", 0));
  sortBy("pos2", true);
  for (TXMLNode* edge : OpenEdges)
    if (edge->I64VAL("_index", 0) == 0) edge->FOCN("_index")->SETI64VALUE(++j);
  sortBy("_index", false);
  int64_t n = 0;
  for (TXMLNode* edge : OpenEdges) edge->FOCN("_index")->SETI64VALUE(++n);
}
