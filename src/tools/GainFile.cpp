// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/GainFile.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace orva::tools {

namespace {

// Parses the gain JSON with a hand-written cursor. Reader walks a string_view by the index i_, and
// every token method first skips JSON whitespace, so ParseGainJson can call eat, string, word and
// number in sequence without handling blanks itself. ParseGainJson accepts one flat object and
// keeps only members named like P<digit>-<digit><digit>, as integers or null. It copies out a
// string "machine" member and skips every other scalar member. Nested objects or arrays are
// rejected as malformed, and any failure stops parsing with a message in error.
class Reader {
  public:
    explicit Reader(std::string_view t) : t_(t) {}

    void blanks() {
        while (i_ < t_.size() &&
               (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n'))
            ++i_;
    }
    bool eat(char c) {
        blanks();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        blanks();
        return i_ == t_.size();
    }
    char peek() {
        blanks();
        return i_ < t_.size() ? t_[i_] : '\0';
    }
    // A string; escapes are kept as written (the gain names have none).
    bool string(std::string& out) {
        // Control characters inside the string make it fail; a backslash and the character after
        // it are both copied, so an escaped quote does not end the loop and stays in out as
        // backslash plus quote.
        if (!eat('"')) return false;
        out.clear();
        while (i_ < t_.size() && t_[i_] != '"') {
            if (static_cast<unsigned char>(t_[i_]) < 0x20) return false;
            if (t_[i_] == '\\') {
                if (++i_ >= t_.size()) return false;
                out += '\\';
            }
            out += t_[i_++];
        }
        // Reaching the end of the text without a closing quote is a failure.
        if (i_ >= t_.size()) return false;
        ++i_;
        return true;
    }
    bool word(std::string_view w) {
        blanks();
        // Matches w as a prefix at the cursor; a remainder shorter than w compares unequal because
        // substr clamps to the end.
        if (t_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    // A JSON number's text.
    std::string_view number() {
        blanks();
        const size_t b = i_;
        // Only gathers characters a number may contain; the real check is from_chars in
        // ParseGainJson, so text such as 1-2 is taken here and rejected there.
        while (i_ < t_.size() &&
               (std::isdigit(static_cast<unsigned char>(t_[i_])) || t_[i_] == '-' ||
                t_[i_] == '+' || t_[i_] == '.' || t_[i_] == 'e' || t_[i_] == 'E'))
            ++i_;
        return t_.substr(b, i_ - b);
    }

  private:
    std::string_view t_;
    size_t i_ = 0;
};

// Matches exactly five characters shaped P<digit>-<digit><digit>: P2-04 matches, P2-4 and p2-04 do
// not.
bool IsGainName(std::string_view n) {
    return n.size() == 5 && n[0] == 'P' && std::isdigit(static_cast<unsigned char>(n[1])) &&
           n[2] == '-' && std::isdigit(static_cast<unsigned char>(n[3])) &&
           std::isdigit(static_cast<unsigned char>(n[4]));
}

}  // namespace

std::optional<std::map<std::string, std::optional<long long>>> ParseGainJson(std::string_view text,
                                                                             std::string& error,
                                                                             std::string* machine) {
    std::map<std::string, std::optional<long long>> out;
    // Cleared first, so a file without a string "machine" member leaves it empty; when there are
    // several, the last one wins.
    if (machine) machine->clear();
    Reader r(text);
    const auto bad = [&error](const std::string& why) {
        error = why;
        return std::nullopt;
    };
    if (!r.eat('{')) return bad("the gains must be one JSON object");
    // An empty object {} skips the loop and yields an empty map.
    if (!r.eat('}')) {
        // A continue inside this do-while jumps to the r.eat(',') condition, so every branch still
        // needs a comma before another member.
        do {
            std::string name;
            // A trailing comma, as in {"P2-04":1,}, fails here as a malformed member name.
            if (!r.string(name) || !r.eat(':')) return bad("a member name is malformed");
            const char c = r.peek();
            if (c == '"') {
                std::string value;
                if (!r.string(value)) return bad("the value of " + name + " is malformed");
                // A gain given as a string is an error even when the text is numeric, as in
                // "P2-04": "3140".
                if (IsGainName(name)) return bad(name + " must be an integer");
                if (name == "machine" && machine) *machine = value;
                continue;
            }
            if (r.word("null")) {
                // A null on a non-gain member is consumed and ignored.
                if (IsGainName(name)) out[name] = std::nullopt;
                continue;
            }
            if (r.word("true") || r.word("false")) {
                if (IsGainName(name)) return bad(name + " must be an integer");
                continue;
            }
            const std::string_view num = r.number();
            if (num.empty()) return bad("the value of " + name + " is malformed");
            // Other members may hold any number-like text; it is consumed but not checked.
            if (!IsGainName(name)) continue;
            long long v = 0;
            // from_chars takes no leading plus and stops at a dot or an exponent, so +5, 1.5 and
            // 1e3 all fail on ec or on the end check. Values beyond int range, such as 2147483648,
            // are refused even though long long holds them.
            const auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
            if (ec != std::errc{} || end != num.data() + num.size() ||
                v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                return bad(name + " must be an integer, not " + std::string(num));
            // A repeated gain name overwrites the earlier value.
            out[name] = v;
        } while (r.eat(','));
        // A missing closing brace, or a separator other than a comma after a member, fails here.
        if (!r.eat('}')) return bad("the gains must be one JSON object");
    }
    // Only whitespace may follow the closing brace.
    if (!r.atEnd()) return bad("text follows the JSON object");
    return out;
}

}  // namespace orva::tools
