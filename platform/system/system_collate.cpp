/*
 * Orders UTF-8 texts with a QCollator that each thread keeps for itself and rebuilds when the
 * shared generation number has moved on, so that ordinary comparisons take no lock.
 */
#include "platform/system/system_collate.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace platform {

namespace {
std::mutex g_lock;
std::string g_localeName;               // empty: the system locale; guarded by g_lock
std::atomic<uint64_t> g_generation{1};  // bumped on every change of the locale

struct ThreadCollator {
  uint64_t generation = 0;
  std::optional<QCollator> collator;
};

QCollator& collator() {
  thread_local ThreadCollator cache;
  // Read before the name: a change in between stores the new name under the old number, which
  // costs one more rebuild. The other order could keep an old name under the new number.
  const uint64_t generation = g_generation.load();
  if (!cache.collator || cache.generation != generation) {
    std::string name;
    {
      std::lock_guard<std::mutex> g(g_lock);
      name = g_localeName;
    }
    const QLocale locale = name.empty() ? QLocale::system() : QLocale(QString::fromStdString(name));
    cache.collator.emplace(locale);
    cache.collator->setCaseSensitivity(Qt::CaseSensitive);
    cache.generation = generation;
  }
  return *cache.collator;
}
}  // namespace

int CompareLocale(std::string_view a, std::string_view b) {
  const int r = collator().compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                   QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void SetCollationLocaleForTests(const std::string& name) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_localeName = name;
  }
  // Bumped after the name is stored, so a thread that sees the new number finds the new name.
  g_generation.fetch_add(1);
}

}  // namespace platform
