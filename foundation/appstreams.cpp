#include "foundation/appstreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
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
    if (put != got) break;
  }
  return done;
}

std::string TStream::ReadRest() {
  const int64_t rest = Size() - Position();
  if (rest <= 0) return std::string();
  std::string s(static_cast<size_t>(rest), '\0');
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
  if (pos_ + count > Size()) data_.resize(static_cast<size_t>(pos_ + count));
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t p = offset;
  if (origin == soCurrent) p = pos_ + offset;
  if (origin == soEnd) p = Size() + offset;
  if (p < 0) return -1;
  pos_ = p;
  return pos_;
}

bool TMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  data_.resize(static_cast<size_t>(size));
  if (pos_ > size) pos_ = size;
  return true;
}

bool TMemoryStream::LoadFromFile(const std::string& fileName) {
  auto f = TFileStream::Open(fileName, fmOpenRead);
  if (!f) return false;
  Clear();
  const int64_t size = f->Size();
  if (size < 0) return false;
  data_.resize(static_cast<size_t>(size));
  const int64_t got = f->Read(data_.data(), size);
  data_.resize(static_cast<size_t>(std::max<int64_t>(0, got)));
  return got == size;
}

bool TMemoryStream::SaveToFile(const std::string& fileName) {
  auto f = TFileStream::Open(fileName, fmCreate);
  return f && f->WriteBuffer(data_.data(), Size());
}

// ------------------------------------------------------------ files

std::unique_ptr<TFileStream> TFileStream::Open(const std::string& fileName, TFileMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const int fd = ::open(fileName.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TFileStream>(new TFileStream(fd, fileName));
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : (origin == soCurrent ? SEEK_CUR : SEEK_END);
  const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t TFileStream::Size() {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool TFileStream::SetSize(int64_t size) {
  return size >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool TFileStream::Flush() { return ::fsync(fd_) == 0; }
