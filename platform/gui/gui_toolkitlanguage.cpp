#include "platform/gui/gui_toolkitlanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QThread>
#include <QTranslator>

#include <memory>

namespace platform {

namespace {

struct ToolkitWords {
  std::string code;       // the language asked for
  std::string loadedFor;  // the language whose file is installed now
  bool applied = false;   // code has been acted on
  std::unique_ptr<QTranslator> translator;
};
ToolkitWords& words() {
  static ToolkitWords w;
  return w;
}

// The translator of the asked language installed in the application (once
// one exists, on its thread); the previous one removed.
void apply() {
  ToolkitWords& w = words();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  w.applied = true;
  const std::string name = ToolkitTranslationName(w.code);
  if (w.translator && name == "qtbase_" + w.loadedFor) return;
  if (w.translator) {
    QCoreApplication::removeTranslator(w.translator.get());
    w.translator.reset();
    w.loadedFor.clear();
  }
  if (name.empty()) return;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QString::fromStdString(name),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;  // the translations are not installed: the toolkit's English
  if (!QCoreApplication::installTranslator(translator.get())) return;
  w.translator = std::move(translator);
  w.loadedFor = name.substr(7);
}

}  // namespace

std::string ToolkitTranslationName(const std::string& code) {
  // The program's codes and the toolkit's file names; Portuguese as the
  // program writes it (Brazilian); Romanian has no file.
  static const struct {
    const char* code;
    const char* file;
  } kFiles[] = {
      {"it", "it"},    {"de", "de"},    {"es", "es"},    {"fr", "fr"},
      {"nl", "nl"},    {"pt", "pt_BR"}, {"ru", "ru"},    {"ja", "ja"},
      {"z1", "zh_CN"}, {"zh", "zh_CN"}, {"z2", "zh_TW"}, {"zf", "zh_TW"},
      {"ko", "ko"},    {"tr", "tr"},    {"ar", "ar"},    {"he", "he"},
  };
  for (const auto& f : kFiles)
    if (code == f.code) return std::string("qtbase_") + f.file;
  return {};
}

std::string ToolkitLocaleName(const std::string& code) {
  const std::string file = ToolkitTranslationName(code);
  if (!file.empty()) return file.substr(7);
  return code == "ro" ? "ro" : std::string();
}

void SetToolkitLanguage(const std::string& code) {
  ToolkitWords& w = words();
  if (w.applied && w.code == code) return;
  w.code = code;
  w.applied = false;
  apply();
}

std::string ToolkitLanguage() { return words().code; }

bool ToolkitLanguageLoaded() {
  ToolkitWords& w = words();
  // Asked before the application existed: taken now.
  if (!w.applied) apply();
  return w.translator != nullptr;
}

}  // namespace platform
