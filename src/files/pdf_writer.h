#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace files {

// A small PDF file writer: numbered objects written one after another, each offset noted for
// the cross-reference table, which Finish writes with the trailer. Objects may be written in
// any order once their numbers are reserved. Every write goes straight to the file; a write
// that fails is remembered and reported by Finish.
class PdfWriter {
 public:
  // Starts the file at `out` (opened for binary writing, owned by the caller) with the header.
  explicit PdfWriter(std::FILE* out);

  // A fresh object number for a later WriteObject.
  int Reserve();

  // Writes object `number` with `body` (a dictionary, array, number...) as its content.
  void WriteObject(int number, const std::string& body);

  // Writes object `number` as a stream: `dictionary` is the stream dictionary's content
  // without "<<" ">>" or /Length, which is added from `data`.
  void WriteStream(int number, const std::string& dictionary, const std::vector<uint8_t>& data);

  // Writes the cross-reference table and the trailer naming `root` as the catalogue. False
  // when any write failed or a reserved object was never written.
  bool Finish(int root);

 private:
  void Put(const std::string& text);
  void Put(const void* data, size_t size);
  void Begin(int number);

  std::FILE* out_;
  uint64_t offset_ = 0;
  std::vector<int64_t> offsets_;  // by object number - 1; -1 until written
  bool failed_ = false;
};

}  // namespace files
