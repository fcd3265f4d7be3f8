#include "platform/gui/gui_dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTreeView>

#include <cctype>
#include <utility>

#include "platform/gui/gui_application.h"
#include "platform/gui/gui_dialoglook.h"
#include "platform/gui/gui_dialoglook_qt.h"

namespace {

std::function<bool(TOpenDialog&)>& answerer() {
  static std::function<bool(TOpenDialog&)> a;
  return a;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    const size_t at = s.find(sep, from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return parts;
}

}  // namespace

std::vector<TFileFilter> PARSEFILEFILTER(const std::string& filter) {
  std::vector<TFileFilter> entries;
  const std::vector<std::string> parts = split(filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFileFilter entry;
    entry.Name = parts[i];
    for (const std::string& mask : split(parts[i + 1], ';'))
      if (!mask.empty()) entry.Masks.push_back(mask);
    if (!entry.Masks.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string ANYCASEMASK(const std::string& mask) {
  std::string out;
  for (char c : mask) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += char(std::tolower(u));
      out += char(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
  // An end that may not wait for the user: cancelled at once.
  if (QCoreApplication::instance() && !platform::Application().EndMayAsk()) return false;
  if (answerer()) return answerer()(*this);
  // Its dates and the kinds of file named as the interface language names
  // them, from its making (its folder is read on a thread of its own, which
  // ends with the dialog) until it is gone.
  const platform::DialogLocaleScope locale;
  QFileDialog dialog(nullptr, QString::fromStdString(Title), QString::fromStdString(InitialDir));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A chosen file exists; the toolkit's dialog has no network button.
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  QStringList filters;
  for (const TFileFilter& entry : PARSEFILEFILTER(Filter)) {
    QStringList masks;
    for (const std::string& mask : entry.Masks)
      masks << QString::fromStdString(mask == "*.*" ? std::string("*") : ANYCASEMASK(mask));
    filters << QString::fromStdString(entry.Name) + " (" + masks.join(' ') + ")";
  }
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  // The theme's colours, the interface's text size and its direction (its
  // words come from the toolkit's translation, gui_toolkitlanguage.h).
  platform::DressDialog(&dialog);
  // Grown as much as its text was, within the screen.
  const int32_t points = platform::DialogFontSize();
  const int32_t own = QApplication::font().pointSize();
  if (points > own && own > 0) {
    const QSize start = dialog.size().expandedTo(dialog.sizeHint());
    QSize size(start.width() * points / own, start.height() * points / own);
    if (const QScreen* screen = dialog.screen())
      size = size.boundedTo(screen->availableSize() * 7 / 10);
    dialog.resize(size);
    // The list's name column as much wider; the others (size, kind, date)
    // as wide as what they show once the folder is read.
    for (QTreeView* list : dialog.findChildren<QTreeView*>()) {
      QHeaderView* header = list->header();
      if (header->count() > 0) header->resizeSection(0, header->sectionSize(0) * points / own);
      if (auto* files = qobject_cast<QFileSystemModel*>(list->model()))
        QObject::connect(files, &QFileSystemModel::directoryLoaded, list, [list] {
          for (int i = 1; i < list->header()->count(); ++i) list->resizeColumnToContents(i);
        });
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FileName = dialog.selectedFiles().first().toStdString();
  return true;
}

void platform::SetOpenDialogAnswerer(std::function<bool(TOpenDialog& dialog)> a) {
  answerer() = std::move(a);
}
