#include "program/landing_record.hpp"

#include <charconv>
#include <cstdint>

namespace program::landing {
namespace {

constexpr std::string_view heading = "palette-gen record 1";

// FNV-1a over the text: enough to tell a record cut short or edited by hand.
std::uint64_t check_of(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The fields of an identity that a record keeps, in their order; not the change time, which the
// run's own links and renames change.
template <class Identity, class Field>
void identity_fields(Identity& id, const Field& field) {
    field(id.device);
    field(id.file);
    field(id.file_high);
    field(id.size);
    field(id.modified);
}

std::string identity_text(const platform::FileIdentity& id) {
    std::string text;
    identity_fields(id, [&](const auto& v) { text += ' ' + std::to_string(v); });
    return text;
}

// The words of one line, split at spaces.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> all;
    while (!line.empty()) {
        const std::size_t end = std::min(line.find(' '), line.size());
        if (end > 0) all.push_back(line.substr(0, end));
        line.remove_prefix(std::min(end + 1, line.size()));
    }
    return all;
}

template <class N>
bool number(std::string_view word, N& value) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc{} && end == word.data() + word.size();
}

// The identity in `w` from `at` on; false when it is not one.
bool identity_at(const std::vector<std::string_view>& w, std::size_t at,
                 platform::FileIdentity& id) {
    bool ok = w.size() == at + 5;
    identity_fields(id, [&](auto& v) { ok = ok && number(w[at++], v); });
    return ok;
}

bool note_at(const std::vector<std::string_view>& w, Note& note) {
    if (w.size() < 3) return false;
    if (w[1] == "own") {
        note.kind = Note::Kind::own;
    } else if (w[1] == "older-backup") {
        note.kind = Note::Kind::older_backup;
    } else {
        return false;
    }
    note.unique = std::string(w[2]);
    return identity_at(w, 3, note.identity);
}

bool take_line(std::string_view line, Record& record) {
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) return false;
    platform::FileIdentity id;
    if (w[0] == "folder") return identity_at(w, 1, record.folder);
    if (w[0] == "output" || w[0] == "backup") {
        if (!identity_at(w, 1, id)) return false;
        (w[0] == "output" ? record.output : record.backup) = id;
        return true;
    }
    if (w[0] == "note") {
        Note note;
        if (!note_at(w, note)) return false;
        record.notes.push_back(std::move(note));
        return true;
    }
    return false;
}

}  // namespace

std::string format_record(const Record& record) {
    std::string text = std::string(heading) + "\nfolder" + identity_text(record.folder) + "\n";
    if (record.output) text += "output" + identity_text(*record.output) + "\n";
    if (record.backup) text += "backup" + identity_text(*record.backup) + "\n";
    for (const Note& n : record.notes) {
        text += "note ";
        text += n.kind == Note::Kind::own ? "own " : "older-backup ";
        text += n.unique + identity_text(n.identity) + "\n";
    }
    return text + "check " + std::to_string(check_of(text)) + "\n";
}

std::optional<Record> parse_record(std::string_view text) {
    const std::size_t check_at = text.rfind("check ");
    if (check_at == std::string_view::npos || !text.ends_with('\n')) return std::nullopt;
    std::uint64_t check = 0;
    const std::string_view body = text.substr(0, check_at);
    if (!number(text.substr(check_at + 6, text.size() - check_at - 7), check) ||
        check != check_of(body)) {
        return std::nullopt;
    }
    if (!body.starts_with(std::string(heading) + "\n")) return std::nullopt;
    Record record;
    std::string_view rest = body.substr(heading.size() + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos || !take_line(rest.substr(0, end), record))
            return std::nullopt;
        rest.remove_prefix(end + 1);
    }
    return record;
}

}  // namespace program::landing
