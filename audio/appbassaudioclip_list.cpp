// The clip list file, its list node, presets and the fingering synchroniser.
#include <algorithm>

#include "audio/appbassaudioclip.h"
#include "data/appstrings.h"
#include "foundation/apputils.h"

// ------------------------------------------------------------ TClipsFile

TClipsFile::TClipsFile() = default;
TClipsFile::~TClipsFile() = default;

std::unique_ptr<TXMLNode> TClipsFile::CREATENODE(const std::string& name, TXMLNode* parent) {
  if (parent == this && name == "clips") return TXMLNode::CREATE<TClipList>(name);
  if (name == "finger_syncer") return TXMLNode::CREATE<TFingerSyncer>(name);
  if (dynamic_cast<TClipList*>(parent)) return TXMLNode::CREATE<TAudioClip>(name);
  return GETXMLNODE(name);
}

TClipList* TClipsFile::CLIPS() {
  for (TXMLNode* child : Children())
    if (child->Name == "clips")
      if (auto* list = dynamic_cast<TClipList*>(child)) return list;
  return dynamic_cast<TClipList*>(ADDNEWNODE("clips"));
}

int32_t TClipsFile::CLIPCOUNT() { return CLIPS()->Count(); }

TAudioClip* TClipsFile::GETSELECTEDCLIP() {
  if (selected_ != 0) {
    if (auto* clip = dynamic_cast<TAudioClip*>(TObject::FromHandle(selected_))) return clip;
    selected_ = 0;  // the remembered clip is gone
    return nullptr;
  }
  TClipList* list = CLIPS();
  const int64_t index = list->GETATTRIBUTEDEF("selected", -1);
  if (index < 0 || index >= list->Count()) return nullptr;
  TAudioClip* clip = list->GETCLIPDATA(int32_t(index));
  if (clip) selected_ = clip->Handle();
  return clip;
}

void TClipsFile::SETSELECTEDCLIP(TAudioClip* clip) {
  TClipList* list = CLIPS();
  selected_ = clip ? clip->Handle() : 0;
  if (clip)
    list->SETATTRIBUTEINT("selected", clip->MYINDEX());
  else
    list->DELETEATTRIBUTE("selected");
  SAVE();
}

TAudioClip* TClipsFile::ADDCLIP(const std::string& filename, const std::string& title,
                                TMacVideo* videoPlayer) {
  if (filename.empty() || !FILEEXISTS_W(filename)) return nullptr;
  TClipList* list = CLIPS();
  for (TXMLNode* child : list->Children())
    if (auto* clip = dynamic_cast<TAudioClip*>(child))
      if (clip->VAL("filename") == filename) return clip;

  // Made apart from the list: a clip that does not load leaves the list
  // and the file as they were.
  std::unique_ptr<TXMLNode> made = list->CREATENODE("src", list);
  auto* clip = dynamic_cast<TAudioClip*>(made.get());
  if (!clip) return nullptr;
  clip->Name = "src";
  if (videoPlayer) clip->SETVIDEOPLAYER(videoPlayer);
  clip->FOCN("filename")->SETVALUE(filename);
  clip->LOAD(filename);
  if (!clip->ISLOADED()) return nullptr;

  std::string t = title;
  if (t.empty()) {
    // The name without its extension: ".mp3" leaves nothing.
    t = EXTRACTFILENAME_W(filename);
    const size_t dot = t.rfind('.');
    if (dot != std::string::npos) t.erase(dot);
  }
  if (t.empty()) t = YYYYMMDDHHMMSS("-", 0);
  list->ADDNODE(std::move(made));
  clip->SETTITLE(t);
  clip->SETATTRIBUTE("time_add", YYYYMMDDHHMMSS("-", 0));
  FOCN("last_dir")->SETVALUE(DIRSLASH(EXTRACTFILEPATH_W(filename)));
  SAVE();
  return clip;
}

void TClipsFile::VALIDATE() {
  TClipList* list = CLIPS();
  for (TXMLNode* child : list->Children()) {
    auto* clip = dynamic_cast<TAudioClip*>(child);
    if (!clip) continue;
    if (FILEEXISTS_W(clip->FILENAME()))
      clip->DELETENODE("~error");
    else
      clip->FOCN("~error")->SETVALUE(_S("File not found"));
  }
}

// ------------------------------------------------------------ TClipList

TAudioClip* TClipList::GETCLIPDATA(int32_t i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return dynamic_cast<TAudioClip*>(Items(i));
}

std::unique_ptr<TXMLNode> TClipList::CREATENODE(const std::string& name, TXMLNode* parent) {
  if (parent == this) return TXMLNode::CREATE<TAudioClip>(name);
  if (name == "finger_syncer") return TXMLNode::CREATE<TFingerSyncer>(name);
  return GETXMLNODE(name);
}

// ------------------------------------------------------------ TPreset

void TPreset::SETTITLE(const std::string& title) {
  FOCN("title")->SETVALUE(title);
  PARENTSAVEFILE();
}

// ------------------------------------------------------------ fingering

void TPositionData::CLEAR() {
  MsBegin = 0;
  MsEnd = 0;
  Fingering1.clear();
  Fingering2.clear();
  for (size_t i = 0; i < Fingers.size(); ++i) Fingers[i] = TFingerData{int32_t(i) + 1, {}};
}

TFingerSyncer::TFingerSyncer() = default;

TFingerSyncer::~TFingerSyncer() { UNLOAD(); }

void TFingerSyncer::UNLOAD() {
  for (TPositionData& p : Positions) p.CLEAR();
  Positions.clear();
  Current = -1;
}

bool TFingerSyncer::GETNEWFINGERING(int64_t ms, std::string& text1, std::string& text2) {
  text1.clear();
  text2.clear();
  if (Length <= 0) return false;
  const auto inside = [&](int32_t i) {
    return i >= 0 && i < int32_t(Positions.size()) && Positions[size_t(i)].MsBegin <= ms &&
           ms < Positions[size_t(i)].MsEnd;
  };
  const auto take = [&](int32_t i) {
    Current = i;
    text1 = Positions[size_t(i)].Fingering1;
    text2 = Positions[size_t(i)].Fingering2;
    return true;
  };
  if (inside(Current)) return false;
  if (Current >= 0 && inside(Current + 1)) return take(Current + 1);
  for (int32_t i = 0; i < int32_t(Positions.size()); ++i)
    if (inside(i)) return take(i);
  const bool had = Current >= 0;
  Current = -1;
  return had;
}
