// What is wrong with a workbook file: a value the table words for the user, with the part of
// the zip and the byte offset in it where reading stopped.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace workbook {

enum class Fault : std::uint8_t {
    compound_file,       // the signature D0 CF 11 E0: an .xls, or a workbook with a password
    not_a_zip,           // no end of a zip's central directory
    zip_damaged,         // the central directory or a local header does not fit the file
    zip64,               // a zip of the 64-bit form, which no table needs
    encrypted,           // an entry encrypted with a password
    compression_method,  // an entry neither stored nor deflated; `offset` is the method
    inflate_failed,      // deflated data that does not inflate
    size_mismatch,       // an entry that inflates to another size than the directory says
    crc_mismatch,        // an entry whose bytes do not match their CRC-32
    part_too_large,      // an entry that unpacks to more than the table's limit; `offset` its size
    not_a_workbook,      // a zip, but neither SpreadsheetML nor an OpenDocument spreadsheet
    part_missing,        // a part that the workbook names is not in the zip
    external_part,       // a relationship that points outside the workbook
    not_a_worksheet,     // the active sheet is a chart sheet or the like; `part` is its name
    xml_malformed,       // XML that does not parse
    xml_doctype,         // a document type declaration or an entity definition
    xml_not_utf8,        // a part that is not UTF-8
    cell_reference,      // a row or cell out of order, or beyond the limits of a sheet
    cell_value,          // a cell value that does not read as its type says
};

class WorkbookError : public std::exception {
  public:
    WorkbookError(Fault fault, std::string part, std::uint64_t offset = 0)
        : fault_(fault), part_(std::move(part)), offset_(offset) {}
    Fault fault() const { return fault_; }
    // The zip entry being read (empty for the zip itself).
    const std::string& part() const { return part_; }
    // Where in that entry (or in the file) reading stopped, or the number the fault names.
    std::uint64_t offset() const { return offset_; }
    const char* what() const noexcept override { return "the workbook cannot be read"; }

  private:
    Fault fault_;
    std::string part_;
    std::uint64_t offset_;
};

}  // namespace workbook
