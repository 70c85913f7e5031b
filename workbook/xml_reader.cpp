#include "workbook/xml_reader.hpp"

#include <algorithm>

#include "text/cp932.hpp"
#include "workbook/workbook_error.hpp"

namespace workbook {
namespace {

// Deeper nesting or more attributes than any sheet has is no sheet: each costs memory.
constexpr std::size_t deepest = 256;
constexpr std::size_t most_attributes = 1000;
constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ends_name(char c) {
    return is_blank(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'';
}

void append_utf8(char32_t c, std::string& out) {
    const auto byte = [&](std::uint32_t b) { out += static_cast<char>(b); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | c >> 6);
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | c >> 12);
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | c >> 18);
        byte(0x80 | (c >> 12 & 0x3F));
        byte(0x80 | (c >> 6 & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// The code point of a numeric character reference's digits ("#65", "#x41"), or none.
std::optional<char32_t> numeric_reference(std::string_view digits) {
    const bool hex = digits.starts_with('x');
    if (hex) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t d = 0;
        if (c >= '0' && c <= '9') {
            d = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            d = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            d = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + d;
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// The character of a predefined entity's name, or 0.
char predefined_entity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return 0;
}

}  // namespace

XmlReader::XmlReader(std::string_view document, std::string part)
    : doc_(document), part_(std::move(part)) {
    if (const auto fault = text::cp932::utf8_fault(doc_))
        throw WorkbookError(Fault::xml_not_utf8, part_, *fault);
    if (doc_.starts_with(utf8_mark)) at_ = utf8_mark.size();
}

std::string_view XmlReader::local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void XmlReader::malformed(std::size_t at) const {
    throw WorkbookError(Fault::xml_malformed, part_, at);
}

XmlReader::Token XmlReader::next() {
    if (close_empty_) {
        close_empty_ = false;
        name_ = open_.back();
        open_.pop_back();
        return Token::end;
    }
    for (;;) {
        token_at_ = at_;
        if (at_ >= doc_.size()) {
            if (!open_.empty() || !root_seen_) malformed(at_);
            return Token::end_of_document;
        }
        if (doc_[at_] == '<') {
            if (const std::optional<Token> t = markup()) return *t;
            continue;
        }
        if (!open_.empty()) return text_run();
        skip_blanks();  // outside the root element, only blanks
        if (at_ < doc_.size() && doc_[at_] != '<') malformed(at_);
    }
}

// The token of the markup at the reader: a tag or a CDATA section; none for a comment or a
// processing instruction, which are skipped.
std::optional<XmlReader::Token> XmlReader::markup() {
    if (skip_markup()) return std::nullopt;
    const std::string_view rest = doc_.substr(at_);
    if (rest.starts_with("<![CDATA[")) {
        const std::size_t end = doc_.find("]]>", at_);
        if (open_.empty() || end == std::string_view::npos) malformed(at_);
        text_.assign(doc_.substr(at_ + 9, end - at_ - 9));
        at_ = end + 3;
        return Token::text;
    }
    if (rest.starts_with("<!")) throw WorkbookError(Fault::xml_doctype, part_, at_);
    if (rest.starts_with("</")) return end_tag();
    return start_tag();
}

// Skips a comment or a processing instruction (the XML declaration is one); false when the
// markup at the reader is neither.
bool XmlReader::skip_markup() {
    const std::string_view rest = doc_.substr(at_);
    std::string_view close;
    if (rest.starts_with("<?")) {
        close = "?>";
    } else if (rest.starts_with("<!--")) {
        close = "-->";
    } else {
        return false;
    }
    const std::size_t end = doc_.find(close, at_ + 2);
    if (end == std::string_view::npos) malformed(at_);
    at_ = end + close.size();
    return true;
}

std::string_view XmlReader::read_name() {
    const std::size_t start = at_;
    while (at_ < doc_.size() && !ends_name(doc_[at_])) ++at_;
    if (at_ == start) malformed(start);
    return doc_.substr(start, at_ - start);
}

void XmlReader::skip_blanks() {
    while (at_ < doc_.size() && is_blank(doc_[at_])) ++at_;
}

XmlReader::Token XmlReader::start_tag() {
    ++at_;
    const std::string_view name = read_name();
    if (open_.empty() && root_seen_) malformed(token_at_);  // a second root element
    if (open_.size() == deepest) malformed(token_at_);
    attributes_.clear();
    for (;;) {
        skip_blanks();
        if (at_ >= doc_.size()) malformed(at_);
        if (doc_[at_] == '>') {
            ++at_;
            break;
        }
        if (doc_[at_] == '/') {
            if (at_ + 1 >= doc_.size() || doc_[at_ + 1] != '>') malformed(at_);
            at_ += 2;
            close_empty_ = true;
            break;
        }
        read_attribute();
    }
    open_.push_back(name);
    root_seen_ = true;
    name_ = name;
    return Token::start;
}

// An attribute of a start tag: its name, "=", and its value in quotes.
void XmlReader::read_attribute() {
    const std::string_view attribute = read_name();
    skip_blanks();
    if (at_ >= doc_.size() || doc_[at_] != '=') malformed(at_);
    ++at_;
    skip_blanks();
    if (at_ >= doc_.size() || (doc_[at_] != '"' && doc_[at_] != '\'')) malformed(at_);
    const std::size_t end = doc_.find(doc_[at_], at_ + 1);
    if (end == std::string_view::npos) malformed(at_);
    const std::string_view value = doc_.substr(at_ + 1, end - at_ - 1);
    if (value.find('<') != std::string_view::npos) malformed(at_);
    if (attributes_.size() == most_attributes) malformed(at_);
    attributes_.emplace_back(attribute, value);
    at_ = end + 1;
}

XmlReader::Token XmlReader::end_tag() {
    at_ += 2;
    const std::string_view name = read_name();
    skip_blanks();
    if (at_ >= doc_.size() || doc_[at_] != '>') malformed(at_);
    ++at_;
    if (open_.empty() || open_.back() != name) malformed(token_at_);
    open_.pop_back();
    name_ = name;
    return Token::end;
}

XmlReader::Token XmlReader::text_run() {
    const std::size_t end = std::min(doc_.find('<', at_), doc_.size());
    text_.clear();
    decode(doc_.substr(at_, end - at_), text_);
    at_ = end;
    return Token::text;
}

void XmlReader::decode(std::string_view raw, std::string& out) const {
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t amp = raw.find('&', i);
        out.append(raw.substr(i, std::min(amp, raw.size()) - i));
        if (amp == std::string_view::npos) return;
        const std::size_t at = static_cast<std::size_t>(raw.data() - doc_.data()) + amp;
        const std::size_t semicolon = raw.find(';', amp);
        if (semicolon == std::string_view::npos) malformed(at);
        const std::string_view reference = raw.substr(amp + 1, semicolon - amp - 1);
        if (reference.starts_with('#')) {
            const std::optional<char32_t> c = numeric_reference(reference.substr(1));
            if (!c) malformed(at);
            append_utf8(*c, out);
        } else if (const char c = predefined_entity(reference)) {
            out += c;
        } else {
            malformed(at);  // no entity is defined: there is no document type declaration
        }
        i = semicolon + 1;
    }
}

std::optional<std::string> XmlReader::attribute(std::string_view name) const {
    const bool qualified = name.find(':') != std::string_view::npos;
    for (const auto& [attribute, value] : attributes_) {
        if ((qualified ? attribute : local_name(attribute)) != name) continue;
        std::string decoded;
        decode(value, decoded);
        return decoded;
    }
    return std::nullopt;
}

void XmlReader::skip_element() {
    const std::size_t depth = open_.size();
    while (open_.size() >= depth) {
        if (next() == Token::end_of_document) return;
    }
}

}  // namespace workbook
