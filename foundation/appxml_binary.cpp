// Byte payloads of nodes and the counting file stream.
#include <algorithm>
#include <cstring>

#include "foundation/apputils.h"
#include "foundation/appxml.h"

// ============================================================ TwsFileStream

std::unique_ptr<TwsFileStream> TwsFileStream::Open(const std::string& fileName, TFileMode mode) {
  std::unique_ptr<TFileStream> file = TFileStream::Open(fileName, mode);
  if (!file) return nullptr;
  return std::unique_ptr<TwsFileStream>(new TwsFileStream(std::move(file), mode == fmOpenRead));
}

std::unique_ptr<TwsFileStream> TwsFileStream::Replace(const std::string& fileName) {
  std::unique_ptr<TFileStream> file = TFileStream::Replace(fileName);
  if (!file) return nullptr;
  return std::unique_ptr<TwsFileStream>(new TwsFileStream(std::move(file), false));
}

// Serves bytes in stream order from three places: what is left in the buffer, then the file
// directly for a large remainder, or a refilled buffer for a small one. With 4 bytes buffered and
// 10 wanted, 4 are copied, then the loop goes round again for the other 6.
int64_t TwsFileStream::Read(void* buffer, int64_t count) {
  if (!ahead_) return file_->Read(buffer, count);
  char* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    if (aheadAt_ < aheadEnd_) {
      const int64_t n = std::min(count - done, aheadEnd_ - aheadAt_);
      std::memcpy(out + done, ahead_.get() + aheadAt_, static_cast<size_t>(n));
      aheadAt_ += n;
      done += n;
      continue;
    }
    // Reached only with the buffer used up, so the file's own position is now the caller's
    // position and a direct read continues without a gap.
    aheadAt_ = aheadEnd_ = 0;
    if (count - done >= kAhead) {
      // A large read goes straight to the file.
      const int64_t got = file_->Read(out + done, count - done);
      // Bytes already delivered win over an error: the caller gets the short count, and the error
      // code is returned only when nothing was read.
      if (got < 0) return done > 0 ? done : got;
      return done + got;
    }
    const int64_t got = file_->Read(ahead_.get(), kAhead);
    if (got <= 0) return done > 0 ? done : got;
    aheadEnd_ = got;
  }
  return done;
}

// While bytes are buffered, the file stands unread bytes beyond the caller's position, and each
// branch has to allow for that.
int64_t TwsFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t unread = aheadEnd_ - aheadAt_;
  if (unread <= 0) {
    aheadAt_ = aheadEnd_ = 0;
    return file_->Seek(offset, origin);
  }
  if (origin == soCurrent && offset >= 0 && offset <= unread) {
    // Within the bytes read ahead: the file stays where it is.
    const int64_t filePosition = file_->Seek(0, soCurrent);
    if (filePosition < 0) return filePosition;
    aheadAt_ += offset;
    // With the file at 100 and 30 bytes unread, the caller is at 70. Moving on by 5 leaves 25
    // unread and answers 100 - 25 = 75.
    return filePosition - (unread - offset);
  }
  aheadAt_ = aheadEnd_ = 0;
  // A relative move is counted from the caller's position, not the file's: at 100 with 30 unread,
  // an offset of -5 becomes -35 and lands on 65.
  return file_->Seek(origin == soCurrent ? offset - unread : offset, origin);
}

// Gives up the buffered bytes and moves the file back over them, so that its position matches the
// caller's again. False means that this seek failed.
bool TwsFileStream::dropAhead() {
  const int64_t unread = aheadEnd_ - aheadAt_;
  aheadAt_ = aheadEnd_ = 0;
  return unread <= 0 || file_->Seek(-unread, soCurrent) >= 0;
}

// ============================================================ TXMLBinaryInfo

void TXMLBinaryInfo::CLEAR() {
  // The payload owns its external file, so clearing it deletes the file from disk too.
  if (Mode == bmExternalFile && !ExternalFile.empty() && FILEEXISTS_W(ExternalFile))
    DELETEFILE_W(ExternalFile);
  Mode = bmNone;
  Info = 0;
  SourceStream.reset();
  Start = 0;
  Size = 0;
  ExternalFile.clear();
  Extension.clear();
}

int64_t TXMLBinaryInfo::GETSIZE() const {
  switch (Mode) {
    case bmInSource:
      return Size;
    case bmExternalFile:
      return GETFILESIZE_W(ExternalFile);
    default:
      return 0;
  }
}

void TXMLBinaryInfo::UPDATESTART(int64_t position) {
  // A start of -2 marks a position not known yet. Only that value is replaced, so a start already
  // set survives later calls.
  if (Mode == bmInSource && Start == -2) Start = position;
}

void TXMLBinaryInfo::SETPOSITIONINSOURCE(std::shared_ptr<TStream> stream, int64_t start,
                                         int64_t size) {
  // CLEAR drops the old SourceStream. The stream argument is held by value, so it stays alive even
  // if it is the same one.
  CLEAR();
  Mode = bmInSource;
  SourceStream = std::move(stream);
  Start = start;
  Size = size;
}

void TXMLBinaryInfo::SETEXTERNALFILE(const std::string& file) {
  // The payload already lives in that file: clearing first would delete it.
  if (Mode == bmExternalFile && file == ExternalFile) return;
  CLEAR();
  Mode = bmExternalFile;
  ExternalFile = file;
  SETEXT(file);
}

int32_t TXMLBinaryInfo::SAVETOSTREAM(TStream* source, TStream& destination, bool clearExternal,
                                     bool moveHere) {
  // Taken before the copy moves the destination on; it becomes the payload's new Start when
  // moveHere is set.
  const int64_t at = destination.Position();
  int64_t copied = 0;
  bool failed = false;
  if (Mode == bmInSource) {
    // A stream given by the caller takes precedence over the payload's own.
    TStream* from = source ? source : SourceStream.get();
    if (Size > 0) {
      // A start that is still negative, such as the pending -2, counts as a failure.
      if (!from || Start < 0 || from->Seek(Start, soBeginning) != Start) {
        failed = true;
      } else {
        copied = destination.CopyFrom(*from, Size);
        failed = copied != Size;
      }
    }
  } else if (Mode == bmExternalFile) {
    std::unique_ptr<TFileStream> file = TFileStream::Open(ExternalFile, fmOpenRead);
    if (!file) {
      failed = true;
    } else {
      const int64_t size = file->Size();
      if (size > 0) {
        copied = destination.CopyFrom(*file, size);
        failed = copied != size;
      }
    }
    file.reset();
    if (clearExternal && FILEEXISTS_W(ExternalFile)) DELETEFILE_W(ExternalFile);
  }
  if (failed) return 0;
  // Extension and Info are kept aside because SETPOSITIONINSOURCE clears them. For an external
  // payload that clearing also deletes its file, so it must come after the copy. The stream is
  // left null here, so until one is set, reading needs a source from the caller.
  if (moveHere && dynamic_cast<TwsFileStream*>(&destination)) {
    // The save that wrote this stream gives the payloads the reopened file.
    const std::string ext = GETEXT();
    const int32_t info = Info;
    SETPOSITIONINSOURCE(nullptr, at, copied);
    Extension = ext;
    Info = info;
  }
  return static_cast<int32_t>(copied);
}

int32_t TXMLBinaryInfo::SAVETOFILE(TStream* source, const std::string& file) {
  // A replacement of the file: a failed or short copy leaves the old file
  // whole and no temporary file.
  std::unique_ptr<TFileStream> out = TFileStream::Replace(file);
  if (!out) return 0;
  // SAVETOSTREAM answers 0 on failure, so the count is compared with the expected size: a 500-byte
  // payload cut off at 300 gives 0, not 500, and is never committed.
  const int64_t expected = Mode == bmNone ? 0 : GETSIZE();
  const int32_t copied = SAVETOSTREAM(source, *out, false, false);
  if (copied != expected || !out->Commit()) return 0;
  return copied;
}

int32_t TXMLBinaryInfo::SAVETOEXTERNALFILE(const std::string& file) {
  switch (Mode) {
    case bmInSource:
      return SAVETOFILE(SourceStream.get(), file);
    case bmExternalFile:
      // The payload is already in that file, so only its size is reported and nothing is copied.
      return file == ExternalFile ? static_cast<int32_t>(GETSIZE()) : SAVETOFILE(nullptr, file);
    default:
      return SAVETOFILE(nullptr, file);
  }
}

bool TXMLBinaryInfo::CONVERTTOEXTERNALFILE(const std::string& file) {
  // Only a complete copy takes the payload's place: otherwise the payload
  // and its own file stay as they were.
  const int64_t size = GETSIZE();
  if (size < 0 || SAVETOEXTERNALFILE(file) != size) return false;
  SETEXTERNALFILE(file);
  return true;
}

std::string TXMLBinaryInfo::GETEXT() {
  // The extension is worked out on first use for an external file and then kept.
  if (Extension.empty() && Mode == bmExternalFile) SETEXT(ExternalFile);
  return Extension;
}

void TXMLBinaryInfo::SETEXT(const std::string& text) {
  const size_t slash = text.rfind('/');
  const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
  if (text.find('.') == std::string::npos) {
    Extension = text;
    return;
  }
  // Only the last path part counts: "dir/photo.jpg" gives "jpg", while "a.b/data" gives an empty
  // extension because its dot belongs to the folder.
  const size_t dot = name.rfind('.');
  Extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// ============================================================ TXMLNode: payloads

bool TXMLNode::HASBINARY() const {
  // A payload of size zero counts as none, so the methods that ask here first treat such a node as
  // having no binary.
  return Binary && Binary->Mode != bmNone && Binary->GETSIZE() > 0;
}

void TXMLNode::CREATEBINARY() {
  CLEARDATA(true);
  Binary = new TXMLBinaryInfo();
  MARKEDITED();
  CHANGE();
}

void TXMLNode::CREATEBINARY(std::shared_ptr<TStream> stream, int64_t start, int64_t size) {
  CREATEBINARY();
  // A start of -2 may be passed here and filled in later through UPDATEBINARYSTART.
  Binary->SETPOSITIONINSOURCE(std::move(stream), start, size);
  MARKEDITED();
}

void TXMLNode::UPDATEBINARYSTART(int64_t position) {
  if (Binary) Binary->UPDATESTART(position);
}

void TXMLNode::CLEARBINARY() {
  if (!Binary) return;
  delete Binary;
  Binary = nullptr;
  MARKEDITED();
  CHANGE();
}

std::string TXMLNode::GETBINARYEXT() const {
  return HASBINARY() ? Binary->GETEXT() : std::string();
}

void TXMLNode::BINARYSETEXTERNALFILE(const std::string& file) {
  if (!HASBINARY()) return;
  Binary->SETEXTERNALFILE(file);
  MARKEDITED();
  CHANGE();
}

int32_t TXMLNode::BINARYSAVETOEXTERNALFILE(const std::string& file) {
  return HASBINARY() ? Binary->SAVETOEXTERNALFILE(file) : 0;
}

bool TXMLNode::BINARYCONVERTTOEXTERNALFILE(const std::string& file) {
  return HASBINARY() && Binary->CONVERTTOEXTERNALFILE(file);
}

// Gives up only this node's share of the stream; a payload holding the same stream in its own
// SourceStream keeps it open.
void TXMLNode::CLOSEFILE() { SourceStream.reset(); }
