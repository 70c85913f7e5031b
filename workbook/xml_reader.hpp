// The small part of XML that a sheet's parts use, read as a stream of tokens: start and end
// tags with their attributes, and text with its character references decoded. Names are
// matched without their namespace prefix. A document type declaration (and with it any entity
// definition) is refused rather than expanded, so no entity can grow the text; comments,
// processing instructions and the XML declaration are skipped; CDATA sections are text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbook {

class XmlReader {
  public:
    enum class Token : std::uint8_t { start, end, text, end_of_document };

    // `document` must outlive the reader; `part` names it in errors. Throws WorkbookError
    // (xml_not_utf8) when it is not UTF-8.
    XmlReader(std::string_view document, std::string part);

    // The next token. An empty element (<a/>) gives a start and then an end. Throws
    // WorkbookError (xml_malformed, xml_doctype), naming the part and the offset.
    Token next();

    // Of a start or an end tag: the name without its prefix ("c" of "x:c").
    std::string_view name() const { return local_name(name_); }
    // Of a start tag: the value of the attribute of that name (without its prefix, unless
    // `name` has one), decoded; none when it has none.
    std::optional<std::string> attribute(std::string_view name) const;
    // Of a text token: the text, decoded.
    const std::string& text() const { return text_; }
    // The elements open around the current token; a start tag counts itself.
    std::size_t depth() const { return open_.size(); }
    // Where the current token starts in the document.
    std::size_t offset() const { return token_at_; }
    const std::string& part() const { return part_; }

    // Skips the element whose start tag was just read, to its end tag.
    void skip_element();

    static std::string_view local_name(std::string_view name);

  private:
    [[noreturn]] void malformed(std::size_t at) const;
    bool skip_markup();
    std::optional<Token> markup();
    Token start_tag();
    void read_attribute();
    Token end_tag();
    Token text_run();
    std::string_view read_name();
    void skip_blanks();
    void decode(std::string_view raw, std::string& out) const;

    std::string_view doc_;
    std::string part_;
    std::size_t at_ = 0;
    std::size_t token_at_ = 0;
    std::string_view name_;
    std::vector<std::pair<std::string_view, std::string_view>> attributes_;
    std::string text_;
    std::vector<std::string_view> open_;
    bool close_empty_ = false;  // the start tag just given was <a/>: its end comes next
    bool root_seen_ = false;
};

}  // namespace workbook
