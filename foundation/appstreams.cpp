/*
 * Moves bytes through one stream interface, backed either by a string in memory or by a file
 * handle. The base class builds its copy and read-to-end on the virtual calls, so they work across
 * both kinds. A file stream reaches its file through handle(), which picks the replacement's file
 * when there is one; what is written to such a stream changes the named file only after Commit.
 */
#include "foundation/appstreams.h"

#include <algorithm>
#include <cstring>

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // Zero means the whole source, so its position is rewound first; a negative count copies
  // nothing.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  char buf[65536];
  int64_t done = 0;
  while (done < count) {
    const int64_t want = std::min<int64_t>(sizeof buf, count - done);
    const int64_t got = source.Read(buf, want);
    if (got <= 0) break;
    const int64_t put = Write(buf, got);
    done += put;
    // After a short write the source already stands past the bytes that were not written.
    if (put != got) break;
  }
  return done;
}

std::string TStream::ReadRest() {
  const int64_t rest = Size() - Position();
  if (rest <= 0) return std::string();
  std::string s(static_cast<size_t>(rest), '\0');
  // Cuts the buffer to what really arrived; a negative result counts as nothing read.
  s.resize(static_cast<size_t>(std::max<int64_t>(0, Read(s.data(), rest))));
  return s;
}

// ------------------------------------------------------------ memory

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= Size()) return 0;
  const int64_t n = std::min(count, Size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing past the end fills the gap with zero bytes: with 3 bytes held and position 5, writing
  // 2 makes the size 7 and bytes 3 and 4 zero.
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = offset;
  if (origin == soCurrent) p = pos_ + offset;
  if (origin == soEnd) p = Size() + offset;
  // A position before the start is refused and the old one kept; one past the end is allowed,
  // where Read gives 0.
  if (p < 0) return -1;
  pos_ = p;
  return pos_;
}

bool TMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  data_.resize(static_cast<size_t>(size));
  // Growing adds zero bytes and leaves the position; shrinking pulls it back to the new end if
  // needed.
  if (pos_ > size) pos_ = size;
  return true;
}

bool TMemoryStream::LoadFromFile(const std::string& fileName) {
  auto f = TFileStream::Open(fileName, fmOpenRead);
  if (!f) return false;
  // The old content is dropped only once the file has opened, so a failed open leaves the stream
  // untouched.
  Clear();
  const int64_t size = f->Size();
  if (size < 0) return false;
  data_.resize(static_cast<size_t>(size));
  const int64_t got = f->Read(data_.data(), size);
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  // A short read keeps the bytes that came but answers false.
  return got == size;
}

bool TMemoryStream::SaveToFile(const std::string& fileName) {
  return platform::ReplaceFile(fileName, data_);
}

// ------------------------------------------------------------ files

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& fileName, TFileMode mode) {
  platform::OpenMode how = platform::OpenMode::Read;
  switch (mode) {
    case fmOpenRead: how = platform::OpenMode::Read; break;
    case fmOpenWrite: how = platform::OpenMode::Write; break;
    case fmOpenReadWrite: how = platform::OpenMode::ReadWrite; break;
    case fmCreate: how = platform::OpenMode::Create; break;
  }
  platform::FileHandle file = platform::OpenFile(fileName, how);
  if (!file.Valid()) return nullptr;
  return std::unique_ptr<TFileStream>(new TFileStream(std::move(file), fileName));
}

std::unique_ptr<TFileStream> TFileStream::Replace(const std::string& fileName) {
  std::unique_ptr<platform::FileReplacement> replacement =
      platform::FileReplacement::Begin(fileName);
  if (!replacement) return nullptr;
  // The stream's own handle stays invalid; handle() uses the replacement's file instead.
  std::unique_ptr<TFileStream> stream(new TFileStream(platform::FileHandle(), fileName));
  stream->replacement_ = std::move(replacement);
  return stream;
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count) { return handle().Read(buffer, count); }

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // A replacement keeps count of failed writes, so that it refuses to
  // commit a file with a gap.
  if (replacement_ && !replacement_->Committed())
    return replacement_->Write(std::string_view(static_cast<const char*>(buffer),
                                                static_cast<size_t>(count)))
               ? count
               : 0;
  return handle().Write(buffer, count);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const auto from = origin == soBeginning ? platform::FileHandle::FromStart
                    : origin == soCurrent ? platform::FileHandle::FromCurrent
                                          : platform::FileHandle::FromEnd;
  return handle().Seek(offset, from);
}

int64_t TFileStream::Size() { return handle().Size(); }

bool TFileStream::SetSize(int64_t size) { return handle().Truncate(size); }

// On an uncommitted replacement this syncs the temporary file and does not put it in place.
bool TFileStream::Flush() { return handle().Sync(); }

bool TFileStream::Commit() { return !replacement_ || replacement_->Commit(); }
