/*
 * Writes numbered PDF objects one after another and notes the byte offset at which each begins,
 * for the cross-reference table that Finish puts at the end. Numbers come from Reserve before
 * their objects exist, so objects can refer to ones written later. Errors only set a flag on the
 * way; Finish reports them.
 */
#include "files/pdf_writer.h"

#include <cinttypes>

namespace files {

PdfWriter::PdfWriter(std::FILE* out) : out_(out) {
  // The comment of four high bytes tells tools the file holds binary data.
  Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfWriter::Reserve() {
  // -1 marks a number not yet written. Numbers start at 1, as entry 0 of the table is the head of
  // the free list, so object n sits at index n - 1.
  offsets_.push_back(-1);
  return static_cast<int>(offsets_.size());
}

void PdfWriter::Begin(int number) {
  if (number < 1 || number > static_cast<int>(offsets_.size())) {
    failed_ = true;
    return;
  }
  // Noted before Put, which moves offset_ on.
  offsets_[static_cast<size_t>(number) - 1] = static_cast<int64_t>(offset_);
  Put(std::to_string(number) + " 0 obj\n");
}

void PdfWriter::WriteObject(int number, const std::string& body) {
  Begin(number);
  Put(body + "\nendobj\n");
}

void PdfWriter::WriteStream(int number, const std::string& dictionary,
                            const std::vector<uint8_t>& data) {
  Begin(number);
  // /Length counts the data alone, not the line break before "endstream".
  Put("<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
  Put(data.data(), data.size());
  Put("\nendstream\nendobj\n");
}

bool PdfWriter::Finish(int root) {
  const uint64_t table = offset_;
  Put("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n");
  // Each entry is exactly 20 bytes: ten-digit offset, generation, type, and a two-byte end.
  Put("0000000000 65535 f \n");
  char entry[32];
  for (int64_t offset : offsets_) {
    // A number reserved but never written would leave references to nothing, so the whole file
    // counts as failed.
    if (offset < 0) failed_ = true;
    std::snprintf(entry, sizeof entry, "%010" PRId64 " 00000 n \n", offset < 0 ? 0 : offset);
    Put(entry);
  }
  Put("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
      std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n");
  if (std::fflush(out_) != 0) failed_ = true;
  return !failed_;
}

void PdfWriter::Put(const std::string& text) { Put(text.data(), text.size()); }

void PdfWriter::Put(const void* data, size_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, size, out_) != size) failed_ = true;
  offset_ += size;
}

}  // namespace files
