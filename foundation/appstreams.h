// Byte streams: the base TStream with 64-bit positions, a stream in memory
// and a stream over a file. A short read or write is a result, never an
// error thrown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <string_view>

#include "platform/system/system_files.h"
#include "platform/system/system_object.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  virtual ~TStream() = default;
  // Reads up to count bytes into buffer; answers how many were read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes count bytes; answers how many were written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; answers the new position, -1 when it failed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual bool SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  // Whole reads and writes: true only when every byte went.
  bool ReadBuffer(void* buffer, int64_t count) { return Read(buffer, count) == count; }
  bool WriteBuffer(const void* buffer, int64_t count) { return Write(buffer, count) == count; }
  bool WriteString(std::string_view s) {
    return WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
  }
  // Copies count bytes from source at its position (count 0: all of source
  // from its start); answers how many were copied.
  int64_t CopyFrom(TStream& source, int64_t count);
  // The bytes from the position to the end.
  std::string ReadRest();
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  bool SetSize(int64_t size) override;

  void Clear() {
    data_.clear();
    pos_ = 0;
  }
  const std::string& Bytes() const { return data_; }
  // The bytes, moved out: the stream is empty afterwards.
  std::string TakeBytes() {
    std::string bytes = std::move(data_);
    data_.clear();
    pos_ = 0;
    return bytes;
  }
  // Room for size bytes in all, so that writing up to them moves nothing.
  void Reserve(int64_t size) { data_.reserve(static_cast<size_t>(size)); }
  const char* Memory() const { return data_.data(); }
  bool LoadFromFile(const std::string& fileName);
  bool SaveToFile(const std::string& fileName);

private:
  std::string data_;
  int64_t pos_ = 0;
};

// A memory stream that a handle text or a node's Obj can name.
class TObjectStream : public TMemoryStream, public TObject {
public:
  TObjectStream() = default;
  explicit TObjectStream(std::string bytes) : TMemoryStream(std::move(bytes)) {}
};

enum TFileMode { fmOpenRead, fmOpenWrite, fmOpenReadWrite, fmCreate };

class TFileStream : public TStream {
public:
  // Opens or creates the file; nullptr when that failed.
  static std::unique_ptr<TFileStream> Open(const std::string& fileName, TFileMode mode);
  // A new content for the file: the bytes go to a temporary file beside it
  // (readable too) until Commit puts them in the file's place; a stream
  // freed without a successful Commit leaves the old file as it was and no
  // temporary file. nullptr when no temporary file could be made.
  static std::unique_ptr<TFileStream> Replace(const std::string& fileName);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  bool SetSize(int64_t size) override;
  // Flushes the file's data to the disk.
  bool Flush();
  // A stream of Replace: the written bytes become the file (flushed to the
  // disk, with the old file's mode, through a link to its target) and the
  // stream then reads the file. False when the file was not replaced (a
  // failed write refuses); the old file is then unchanged and Commit may be
  // tried again. Other streams: true.
  bool Commit();
  const std::string& FileName() const { return fileName_; }

private:
  TFileStream(platform::FileHandle file, std::string fileName)
      : file_(std::move(file)), fileName_(std::move(fileName)) {}
  platform::FileHandle& handle() { return replacement_ ? replacement_->File() : file_; }
  platform::FileHandle file_;
  std::unique_ptr<platform::FileReplacement> replacement_;
  std::string fileName_;
};
