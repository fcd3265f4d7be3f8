/*
 * Looks up short month names through QLocale, in the system locale or in one that tests have fixed
 * by name. The name is shared between threads, so it is copied under g_lock and the lookup runs
 * without the lock.
 */
#include "platform/system/system_locale.h"

#include <QLocale>
#include <QString>

#include <mutex>

namespace platform {

namespace {
std::mutex g_lock;
std::string g_localeName;  // empty: the system locale; guarded by g_lock
}  // namespace

std::string ShortMonthName(int month) {
  if (month < 1 || month > 12) return std::string();
  std::string name;
  {
    std::lock_guard<std::mutex> g(g_lock);
    name = g_localeName;
  }
  const QLocale locale = name.empty() ? QLocale::system() : QLocale(QString::fromStdString(name));
  return locale.monthName(month, QLocale::ShortFormat).toStdString();
}

void SetMonthNameLocaleForTests(const std::string& name) {
  std::lock_guard<std::mutex> g(g_lock);
  g_localeName = name;
}

}  // namespace platform
