/*
 * Parses the text description of a board into a Board, line by line. Each header opens a Section
 * that collects settings, patches or content; the next header, or the end of the text, closes it
 * and turns it into bytes appended to the files it names. [file] sections are held back and
 * applied after the whole text is read, so they act on complete contents. Errors throw
 * DescriptionError with a line number and give no board, while lesser matters are gathered as
 * warnings.
 */
#include "board/description.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "board/board_text.h"
#include "board/field_text.h"
#include "doorkit/records.h"

namespace board {
namespace {

using doorkit::BbsConfig;
using doorkit::BbsStatsRecord;
using doorkit::DropRecord;
using doorkit::NodeRecord;
using doorkit::UserRecord;

// Record covers all the sections in kRecordSections; which record it is shows in the variant that
// Section::record holds.
enum class SectionKind { Board, Record, Strings, Text, Raw, File, Dir };

using AnyRecord = std::variant<BbsConfig, DropRecord, NodeRecord, UserRecord, BbsStatsRecord>;

// clang-format off
struct RecordSectionName {
  std::string_view name;
  // Makes a fresh default record for each section, so fields the description leaves out keep their
  // defaults and nothing carries over from an earlier section.
  AnyRecord (*make)();
};
constexpr RecordSectionName kRecordSections[] = {
    {"config", [] { return AnyRecord(BbsConfig{}); }},
    {"drop",   [] { return AnyRecord(DropRecord{}); }},
    {"node",   [] { return AnyRecord(NodeRecord{}); }},
    {"user",   [] { return AnyRecord(UserRecord{}); }},
    {"stats",  [] { return AnyRecord(BbsStatsRecord{}); }},
};
constexpr std::pair<std::string_view, SectionKind> kOtherSections[] = {
    {"board",   SectionKind::Board},
    {"strings", SectionKind::Strings},
    {"text",    SectionKind::Text},
    {"raw",     SectionKind::Raw},
    {"file",    SectionKind::File},
    {"dir",     SectionKind::Dir},
};
// clang-format on

struct Patch {
  // Kept for the error message, as a patch is checked against the record's size when the section
  // closes, well after its line was read.
  int line = 0;
  std::size_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// What has been read of one section so far. One struct serves all kinds; `kind` decides which of
// the members are used.
struct Section {
  SectionKind kind = SectionKind::Board;
  // Points into the parser's own board_, so it must not be used once run has moved the board out.
  std::vector<TemplateSetting>* template_out = nullptr;  // a record without a path
  // Keys in lower case, to notice one that is set twice in different spellings.
  std::set<std::string> keys_seen;
  int line = 0;
  std::vector<std::string> paths;
  std::optional<AnyRecord> record;
  std::vector<Patch> patches;
  // Keyed by record number, counted from 1. The map's order makes the last key the highest number,
  // which finish relies on.
  std::map<std::size_t, std::string> strings;
  // Unset means as many records as the highest number given.
  std::optional<std::size_t> string_records;
  std::vector<std::string> lines;
  std::string eol = "\r\n";
  bool final_eol = true;
  std::vector<std::uint8_t> raw;
  // Unset leaves the length alone, which differs from 0, which empties the file. read_only works
  // alike: unset keeps the file's flag.
  std::optional<std::size_t> size;
  std::optional<bool> read_only;
};

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Splits at runs of blanks and knows no quoting, so a path in a section header cannot contain a
// space. The views point into the argument.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Digits pair up within a word: "1B5B 0D" gives three bytes, while "1 B" fails for its odd
// lengths. Blank text gives an empty list, not nullopt.
std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::string_view w : words(text)) {
    if (w.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < w.size(); i += 2) {
      unsigned v = 0;
      const auto res = std::from_chars(w.data() + i, w.data() + i + 2, v, 16);
      // from_chars stops quietly at the first bad digit, so "1G" would pass as 1 without the
      // pointer check.
      if (res.ec != std::errc() || res.ptr != w.data() + i + 2) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return out;
}

std::optional<bool> parse_yes_no(std::string_view v) {
  if (same_key(v, "yes") || v == "1") return true;
  if (same_key(v, "no") || v == "0") return false;
  return std::nullopt;
}

// Applies patches in the order written, so a later one wins where they overlap. With `may_grow`, a
// gap is filled with zeros: two bytes at offset 6 of a 4-byte file make it 8 long, with bytes 4
// and 5 zero. Without it, the same patch throws and names offset 7.
void apply_patches(const std::vector<Patch>& patches, std::vector<std::uint8_t>& bytes,
                   bool may_grow) {
  for (const Patch& p : patches) {
    const std::size_t end = p.offset + p.bytes.size();
    if (end > bytes.size()) {
      if (!may_grow) {
        throw DescriptionError(p.line, "bytes up to offset " + std::to_string(end - 1) +
                                           " lie beyond the " + std::to_string(bytes.size()) +
                                           " bytes of the record");
      }
      bytes.resize(end, 0);
    }
    std::copy(p.bytes.begin(), p.bytes.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(p.offset));
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Good for one run: the result is moved out of its members at the end. current_ is the section
// being read, and lines are understood according to its kind.
class Parser {
 public:
  explicit Parser(const ParseOptions& options) : options_(options) {}

  ParsedBoard run(std::string_view text) {
    int line_no = 0;
    std::size_t pos = 0;
    if (text.starts_with("\xEF\xBB\xBF")) pos = 3;  // a BOM from an editor
    // The test allows pos == size, so an empty text or one ending in a newline still yields a
    // last, empty line, which take_line ignores. The break below ends the loop there.
    while (pos <= text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos, end - pos);
      if (line.ends_with('\r')) line.remove_suffix(1);
      ++line_no;
      take_line(line_no, line);
      if (end == text.size()) break;
      pos = end + 1;
    }
    // No header follows the last section, so it is closed here. This must precede the file
    // operations, which may concern the bytes it adds.
    finish();
    for (const Section& f : file_ops_) apply_file_op(f);
    return ParsedBoard{std::move(board_), std::move(warnings_)};
  }

 private:
  void take_line(int line_no, std::string_view line) {
    // Tested on the untrimmed line and before comments and headers, so text such as "|; x" or
    // "|[x]" stays content and its blanks survive. An indented "|" is not taken as content.
    if (line.starts_with('|')) {
      if (!current_ || current_->kind != SectionKind::Text) {
        throw DescriptionError(line_no, "a content line \"|\" belongs in a [text] section");
      }
      std::string error;
      std::optional<std::string> cp = cp437_from_description(line.substr(1), error);
      if (!cp) throw DescriptionError(line_no, error);
      current_->lines.push_back(std::move(*cp));
      return;
    }
    const std::string_view t = trim(line);
    if (t.empty() || t.starts_with(';')) return;
    if (t.starts_with('[')) {
      if (!t.ends_with(']')) throw DescriptionError(line_no, "a section header ends with \"]\"");
      // Must come before start_section, which replaces current_ and would lose the bytes of the
      // section before it.
      finish();
      start_section(line_no, t.substr(1, t.size() - 2));
      return;
    }
    if (!current_) throw DescriptionError(line_no, "text before the first [section]");
    // Hex lines have no "=", so they are taken before the search for one.
    if (current_->kind == SectionKind::Raw) {
      std::optional<std::vector<std::uint8_t>> bytes = parse_hex(t);
      if (!bytes) throw DescriptionError(line_no, "a [raw] line holds hex bytes such as \"1B 5B\"");
      current_->raw.insert(current_->raw.end(), bytes->begin(), bytes->end());
      return;
    }
    // The first "=" divides the line; further ones belong to the value.
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) throw DescriptionError(line_no, "expected \"name = value\"");
    take_setting(line_no, trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
  }

  // Checks a header and makes it the current section. The first word picks the kind, the others
  // are DOS paths that all receive the same bytes.
  void start_section(int line_no, std::string_view header) {
    const std::vector<std::string_view> w = words(header);
    if (w.empty()) throw DescriptionError(line_no, "an empty section header");
    Section s;
    s.line = line_no;
    bool known = false;
    for (const auto& r : kRecordSections) {
      if (same_key(w[0], r.name)) {
        s.kind = SectionKind::Record;
        s.record = r.make();
        known = true;
      }
    }
    for (const auto& [name, kind] : kOtherSections) {
      if (same_key(w[0], name)) {
        s.kind = kind;
        known = true;
      }
    }
    if (!known) throw DescriptionError(line_no, "unknown section [" + std::string(w[0]) + "]");
    for (std::size_t i = 1; i < w.size(); ++i) {
      try {
        s.paths.push_back(normalize_dos_path(w[i]));
      } catch (const std::invalid_argument& e) {
        throw DescriptionError(line_no, e.what());
      }
    }
    if (s.kind == SectionKind::Board && !s.paths.empty()) {
      throw DescriptionError(line_no, "[board] names no files");
    }
    // With node_templates set, [config] and [drop] may stand without a path and feed the board's
    // template lists. Other sections need a path, except [board], which must have none.
    if (s.kind == SectionKind::Record && s.paths.empty() && options_.node_templates &&
        (same_key(w[0], "config") || same_key(w[0], "drop"))) {
      std::vector<TemplateSetting>& out =
          same_key(w[0], "config") ? board_.config_template : board_.drop_template;
      // Remembers the list's address, so a second pathless section of the same name is refused
      // even if the first one was empty.
      if (!templates_seen_.insert(&out).second) {
        throw DescriptionError(line_no, "one [" + std::string(w[0]) + "] section without a path");
      }
      // The section still carries a record, so its values are checked as in a section with a path;
      // having no paths, it adds no file.
      s.template_out = &out;
    } else if (s.kind != SectionKind::Board && s.paths.empty()) {
      throw DescriptionError(line_no, "[" + std::string(w[0]) + "] needs the DOS path of its file");
    }
    current_ = std::move(s);
  }

  void warn(int line_no, std::string message) {
    warnings_.push_back(DescriptionWarning{line_no, std::move(message)});
  }

  // A quoted value takes the text up to its last quote; anything after that
  // quote would be dropped without a word.
  void check_after_value(int line_no, std::string_view key, std::string_view value) {
    if (!value.starts_with('"')) return;
    const std::size_t last = value.rfind('"');
    // For "a" b in the quotes shown, the last quote is at 2 of 5 characters, so "b" is reported.
    // An only quote at 0 is an unclosed text, left to whoever reads the value.
    if (last == 0 || last + 1 >= value.size()) return;
    warn(line_no, std::string(key) + ": text after the closing quote is ignored: " +
                      std::string(trim(value.substr(last + 1))));
  }

  // Handles one "name = value" line for the current section. Cases that recognise the key return;
  // those that break out of the switch fall through to unknown.
  void take_setting(int line_no, std::string_view key, std::string_view value) {
    Section& s = *current_;
    if (!s.keys_seen.insert(lower(key)).second) {
      warn(line_no, std::string(key) + " is set again; the last value counts");
    }
    check_after_value(line_no, key, value);
    // In other kinds of section a key with "@" goes on to the switch like an ordinary name.
    if (key.starts_with('@') && (s.kind == SectionKind::Record || s.kind == SectionKind::Strings ||
                                 s.kind == SectionKind::File)) {
      const std::optional<std::int64_t> offset = parse_integer(key.substr(1), 0, 1 << 30);
      const std::optional<std::vector<std::uint8_t>> bytes = parse_hex(value);
      if (!offset)
        throw DescriptionError(line_no, "\"" + std::string(key) + "\": @ and a decimal offset");
      if (!bytes) throw DescriptionError(line_no, "a patch holds hex bytes such as \"1B 5B\"");
      s.patches.push_back(Patch{line_no, static_cast<std::size_t>(*offset), *bytes});
      // Recorded after both checks, so the template list holds no patch whose offset or hex failed
      // to parse.
      if (s.template_out) {
        s.template_out->push_back(TemplateSetting{line_no, std::string(key), std::string(value)});
      }
      return;
    }
    switch (s.kind) {
      case SectionKind::Board:
        if (same_key(key, "LineOptions")) {
          const std::optional<std::string_view> options = unquote(value);
          if (!options) throw DescriptionError(line_no, "a text needs its closing double quote");
          // Leading commas go because the bridge puts one in front itself: ",,X" is kept as "X".
          std::string_view o = trim(*options);
          while (o.starts_with(',')) o.remove_prefix(1);
          board_.line_options = std::string(o);
          return;
        }
        if (!same_key(key, "Orvane")) break;
        {
          const std::optional<std::string_view> path = unquote(value);
          try {
            if (!path) throw std::invalid_argument("a text needs its closing double quote");
            // Called just for its exception; the result is dropped, because the home is stored as
            // it was given.
            normalize_dos_path(*path);
          } catch (const std::invalid_argument& e) {
            throw DescriptionError(line_no, e.what());
          }
          board_.orvane = std::string(*path);
        }
        return;
      case SectionKind::Record:
        // False means an unknown field was skipped with a warning. Returning then keeps that line
        // out of the template as well.
        if (!std::visit([&](auto& record) { return set_record_field(line_no, record, key, value); },
                        *s.record))
          return;
        if (s.template_out) {
          s.template_out->push_back(TemplateSetting{line_no, std::string(key), std::string(value)});
        }
        return;
      case SectionKind::Strings:
        if (same_key(key, "Records")) {
          s.string_records = static_cast<std::size_t>(need_integer(line_no, value, 0, 65535));
          return;
        }
        // A numeric key is the record's number; a number outside 1 to 65535 matches nothing and
        // ends as an unknown key.
        if (const std::optional<std::int64_t> n = parse_integer(key, 1, 65535)) {
          std::string text;
          std::string error;
          if (!set_text_value(value, 255, text, error)) throw DescriptionError(line_no, error);
          s.strings[static_cast<std::size_t>(*n)] = std::move(text);
          return;
        }
        break;
      case SectionKind::Text:
        if (same_key(key, "Eol")) {
          // clang-format off
          const std::pair<std::string_view, std::string_view> eols[] = {
              {"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}, {"none", ""}};
          // clang-format on
          for (const auto& [name, bytes] : eols) {
            if (same_key(value, name)) {
              s.eol = bytes;
              return;
            }
          }
          throw DescriptionError(line_no, "Eol is crlf, lf, cr or none");
        }
        if (same_key(key, "FinalEol")) {
          s.final_eol = need_yes_no(line_no, value);
          return;
        }
        break;
      case SectionKind::File:
        if (same_key(key, "Size")) {
          s.size = static_cast<std::size_t>(need_integer(line_no, value, 0, 1 << 30));
          return;
        }
        if (same_key(key, "ReadOnly")) {
          s.read_only = need_yes_no(line_no, value);
          return;
        }
        break;
      case SectionKind::Raw:
      case SectionKind::Dir:
        break;
    }
    // Reached for keys the section does not know. [dir] has no settings at all, so each of its
    // lines that is neither blank nor a comment ends here.
    unknown(line_no, "\"" + std::string(key) + "\" means nothing in this section");
  }

  void unknown(int line_no, const std::string& message) {
    // Strict by option: either the whole parse fails here or the caller goes on without the line.
    // Callers must therefore cope with a return.
    if (!options_.unknown_keys_warn) throw DescriptionError(line_no, message);
    warn(line_no, message + "; line skipped");
  }

  // False when the key was unknown and skipped.
  template <class Record>
  bool set_record_field(int line_no, Record& record, std::string_view key, std::string_view value) {
    // Instantiated by std::visit for each record type, so the field is looked up among those of
    // the record the section holds.
    const std::optional<FieldRef<Record>> f = find_field<Record>(key);
    if (!f) {
      unknown(line_no, "no field \"" + std::string(key) + "\" in this record");
      return false;
    }
    std::string error;
    if (!set_field(*f->def, record, f->index, value, error)) {
      throw DescriptionError(line_no, field_key(*f->def, f->index) + ": " + error);
    }
    return true;
  }

  std::int64_t need_integer(int line_no, std::string_view value, std::int64_t min,
                            std::int64_t max) {
    const std::optional<std::int64_t> v = parse_integer(value, min, max);
    if (!v) {
      throw DescriptionError(line_no, "\"" + std::string(value) + "\" is no whole number from " +
                                          std::to_string(min) + " to " + std::to_string(max));
    }
    return *v;
  }

  bool need_yes_no(int line_no, std::string_view value) {
    const std::optional<bool> v = parse_yes_no(value);
    if (!v) throw DescriptionError(line_no, "expected yes or no");
    return *v;
  }

  // The section's bytes go to its files once the next section starts.
  void finish() {
    if (!current_) return;
    // Moves the section out and clears current_, so a second call does nothing and start_section
    // finds no leftovers.
    Section s = std::move(*current_);
    current_.reset();
    std::vector<std::uint8_t> bytes;
    switch (s.kind) {
      case SectionKind::Board:
        return;
      case SectionKind::Dir:
        for (const std::string& p : s.paths) board_.dirs.push_back(p);
        return;
      case SectionKind::File:
        // Creates missing files at once to fix their place in the list; Size, patches and ReadOnly
        // wait until run has closed the last section.
        for (const std::string& p : s.paths) board_.file(p);  // there from now on, in this order
        file_ops_.push_back(std::move(s));
        return;
      case SectionKind::Record:
        bytes = std::visit(
            [](const auto& record) {
              const auto encoded = doorkit::encode(record);
              return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
            },
            *s.record);
        // Patches go over the encoded record, so they win over named fields even when written
        // above them. The record's length is fixed, hence no growth.
        apply_patches(s.patches, bytes, false);
        break;
      case SectionKind::Strings: {
        // Strings 1 and 4 without Records give four records, with 2 and 3 empty. Records = 6 adds
        // two empty ones at the end, and Records = 3 is an error, as string 4 would be lost.
        const std::size_t highest = s.strings.empty() ? 0 : s.strings.rbegin()->first;
        const std::size_t count = s.string_records.value_or(highest);
        if (highest > count) {
          throw DescriptionError(s.line, "string " + std::to_string(highest) +
                                             " lies beyond Records = " + std::to_string(count));
        }
        for (std::size_t k = 1; k <= count; ++k) {
          const auto it = s.strings.find(k);
          const auto record = doorkit::encode_string_record(
              it == s.strings.end() ? support::ShortString() : support::ShortString(it->second));
          bytes.insert(bytes.end(), record.begin(), record.end());
        }
        apply_patches(s.patches, bytes, false);
        break;
      }
      case SectionKind::Text:
        for (std::size_t i = 0; i < s.lines.size(); ++i) {
          bytes.insert(bytes.end(), s.lines[i].begin(), s.lines[i].end());
          // Lines "A" and "B" give A, CR LF, B, CR LF by default; FinalEol = no drops the last
          // pair. The line end between the two stays either way.
          if (i + 1 < s.lines.size() || s.final_eol)
            bytes.insert(bytes.end(), s.eol.begin(), s.eol.end());
        }
        break;
      case SectionKind::Raw:
        bytes = std::move(s.raw);
        break;
    }
    // Appending lets several sections build one file in the order they are written. Even with no
    // bytes the call creates the file, so an empty [text] section makes an empty file.
    for (const std::string& p : s.paths) board_.file(p).append(bytes);
  }

  // Size comes first, cutting or zero-filling the contents, and patches may then grow the file
  // past it: Size = 10 with one byte at @12 ends at 13 bytes. Sections for the same file apply in
  // the order written.
  void apply_file_op(const Section& s) {
    for (const std::string& p : s.paths) {
      BoardFile& f = board_.file(p);
      if (s.size) f.bytes.resize(*s.size, 0);
      apply_patches(s.patches, f.bytes, true);
      if (s.read_only) f.read_only = *s.read_only;
    }
  }

  ParseOptions options_;
  Board board_;
  std::vector<DescriptionWarning> warnings_;
  // Holds addresses of the two template lists inside board_, used for identity alone.
  std::set<const std::vector<TemplateSetting>*> templates_seen_;
  std::optional<Section> current_;
  // Closed [file] sections in the order written, applied by run at the end.
  std::vector<Section> file_ops_;
};

}  // namespace

ParsedBoard parse_board(std::string_view description, const ParseOptions& options) {
  return Parser(options).run(description);
}

// Uses the default options and drops the warnings; callers who want to show them need the other
// overload.
Board parse_board(std::string_view description) {
  return parse_board(description, ParseOptions{}).board;
}

}  // namespace board
