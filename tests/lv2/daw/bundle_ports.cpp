// SPDX-License-Identifier: MIT
// A reader of the Turtle that LV2 bundles are written in, enough for ports and binaries: prefixes,
// base, IRIs (relative ones against the file), prefixed names, blank nodes in brackets and by
// label, collections, literals of every quoting with language tags and datatypes, numbers and
// booleans, `a`, and comments. It keeps the triples as plain strings: an IRI as <iri>, a blank
// node as _:name and a literal as its text after a leading quote mark (datatype dropped).
#include "bundle_ports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace lv2_daw {
namespace {

// These are joined to a local name inside angle brackets, so "<" + lv2 + "port>" has the same form
// as an IRI that node() returns and the two can be compared as plain strings.
const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
const std::string atom_ns = "http://lv2plug.in/ns/ext/atom#";

// The first character tells the kinds of term apart ('<', '_' or a quote mark), so comparing
// strings is enough: the literal "x" can never equal the IRI <x>.
struct Triple {
    std::string subject, predicate, object;
};

// A recursive-descent parser over one file held in memory. Each parsing method starts at pos_ and
// leaves it just after what it consumed; triples are appended to the caller's vector as they are
// recognised, so a file that fails halfway has already added some.
class TurtleReader {
public:
    // The triples and the blank node counter are held by reference and must outlive the reader.
    // Sharing the counter between readers keeps the nodes generated for one file distinct from
    // those of the next.
    TurtleReader(const std::string& path, const std::string& base, std::vector<Triple>& triples,
                 int& blank_count)
        : path_(path), base_(base), triples_(triples), blank_count_(blank_count) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + path);
        std::ostringstream text;
        text << in.rdbuf();
        text_ = text.str();
    }

    void read() {
        for (skip_space(); pos_ < text_.size(); skip_space()) {
            if (!directive()) {
                const std::string subject = node(false);
                skip_space();
                // A bracketed node may be a whole statement, as in "[ a lv2:Port ] .", because its
                // triples were stored while node() read it. Any other subject must be followed by
                // at least one predicate and object.
                if (!(subject.rfind("_:", 0) == 0 && peek() == '.'))
                    predicate_objects(subject);
                expect('.');
            }
        }
    }

private:
    // The line number is one plus the line breaks before pos_, so callers fail before moving past
    // the place they want reported.
    [[noreturn]] void fail(const std::string& what) const {
        const auto line = 1 + std::count(text_.begin(), text_.begin() + long(pos_), '\n');
        throw std::runtime_error(path_ + ":" + std::to_string(line) + ": " + what);
    }
    // Gives a NUL beyond the end of the text, so callers can look ahead without a bounds check:
    // NUL is no name character, digit or punctuation, and their tests simply fail on it.
    char peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void expect(char c) {
        skip_space();
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        ++pos_;
    }
    void skip_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n')
                    ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else {
                return;
            }
        }
    }
    // The colon is included so that a prefixed name such as lv2:port is read as one word, and
    // bytes from 0x80 up so that UTF-8 names pass. The cast is needed because isalnum is undefined
    // for negative values.
    static bool name_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
               c == ':' || c == '%' || (static_cast<unsigned char>(c) & 0x80) != 0;
    }
    // A run of name characters; a '.' ends it unless a name character follows (a statement's
    // full stop may touch the name).
    std::string bare_word() {
        const size_t start = pos_;
        // In "lv2:port." the dot is left for expect('.'), while in "ex:v1.2" it is followed by a
        // name character and stays in the word.
        while (name_char(peek()) && !(peek() == '.' && !(name_char(peek(1)) && peek(1) != '.')))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // Consumes the word only when it stands alone. With "base:x" the next character is ':', a name
    // character, so the text is left untouched and is later read as a prefixed name.
    bool keyword(const char* word) {
        const std::string w(word);
        if (text_.compare(pos_, w.size(), w) != 0)
            return false;
        const char after = peek(w.size());
        if (name_char(after) && after != '.')
            return false;
        pos_ += w.size();
        return true;
    }

    // @prefix and @base end with a full stop; SPARQL's PREFIX and BASE do not.
    bool directive() {
        const bool at = peek() == '@';
        if (at)
            ++pos_;
        if (keyword("prefix") || keyword("PREFIX")) {
            skip_space();
            std::string name = bare_word();
            if (name.empty() || name.back() != ':')
                fail("a prefix name must end with ':'");
            skip_space();
            // The colon is dropped from the key, so the default prefix ":" is stored under the
            // empty string, which is what prefixed() looks up for ":name". Names are expanded as
            // they are read, so a later declaration of the same prefix affects only what follows
            // it.
            prefixes_[name.substr(0, name.size() - 1)] = iri_ref();
        } else if (keyword("base") || keyword("BASE")) {
            skip_space();
            // iri_ref() resolves against the old base before the assignment, so a relative base
            // builds on the one before it.
            base_ = iri_ref();
        } else if (at) {
            fail("unknown directive");
        } else {
            return false;
        }
        if (at)
            expect('.');
        return true;
    }

    std::string resolve(const std::string& iri) const {
        const auto colon = iri.find(':');
        if (colon != std::string::npos && iri.find('/') > colon)
            return iri; // has a scheme
        if (!iri.empty() && iri[0] == '#')
            return base_ + iri;
        return base_.substr(0, base_.rfind('/') + 1) + iri;
    }

    std::string iri_ref() {
        if (peek() != '<')
            fail("expected an IRI");
        const auto end = text_.find('>', pos_);
        if (end == std::string::npos)
            fail("unterminated IRI");
        const std::string iri = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        return resolve(iri);
    }

    // Only the first colon separates the prefix; later ones belong to the local name. A word
    // without a colon is an error here, since node() has already dealt with true and false, and
    // predicate_objects() with "a".
    std::string prefixed(const std::string& word) {
        const auto colon = word.find(':');
        if (colon == std::string::npos)
            fail("unknown word '" + word + "'");
        const auto prefix = prefixes_.find(word.substr(0, colon));
        if (prefix == prefixes_.end())
            fail("undeclared prefix in '" + word + "'");
        return prefix->second + word.substr(colon + 1);
    }

    // Generated names begin with "_:b" and labels from the text with "_:l", so a label written
    // _:b1 becomes _:lb1 and cannot clash with the first generated node.
    std::string new_blank() { return "_:b" + std::to_string(++blank_count_); }

    // A subject or an object. Literals only where an object may be.
    std::string node(bool object) {
        skip_space();
        const char c = peek();
        if (c == '<')
            return "<" + iri_ref() + ">";
        if (c == '[') {
            ++pos_;
            // The name is taken before the contents are read, because the nested triples need it
            // as their subject. Nodes nested inside get higher numbers.
            const std::string blank = new_blank();
            skip_space();
            if (peek() != ']')
                predicate_objects(blank);
            expect(']');
            return blank;
        }
        if (c == '(')
            return collection();
        if (c == '_' && peek(1) == ':') {
            pos_ += 2;
            return "_:l" + bare_word();
        }
        if (object && (c == '"' || c == '\''))
            return literal();
        // Numbers must be tried before bare_word(), which also accepts digits and '-' and would
        // pass "0" on to prefixed() as an unknown word.
        if (object && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' ||
                       (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))))
            return "\"" + number();
        const std::string word = bare_word();
        if (word.empty())
            fail(std::string("unexpected '") + c + "'");
        if (object && (word == "true" || word == "false"))
            return "\"" + word;
        return "<" + prefixed(word) + ">";
    }

    std::string number() {
        const size_t start = pos_;
        if (peek() == '+' || peek() == '-')
            ++pos_;
        while (std::isdigit(static_cast<unsigned char>(peek())))
            ++pos_;
        // A dot counts as a decimal point only before a digit. In "lv2:index 1." the number is "1"
        // and the dot remains to end the statement; "0.5" is taken whole.
        if (peek() == '.' && std::isdigit(static_cast<unsigned char>(peek(1)))) {
            ++pos_;
            while (std::isdigit(static_cast<unsigned char>(peek())))
                ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            while (std::isdigit(static_cast<unsigned char>(peek())))
                ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    std::string literal() {
        const char quote = peek();
        // An empty short string has two quotes but no third, so it is not mistaken for the long
        // form; the loop below then ends at once with an empty value.
        const bool long_form = peek(1) == quote && peek(2) == quote;
        pos_ += long_form ? 3 : 1;
        std::string value;
        for (;;) {
            if (pos_ >= text_.size())
                fail("unterminated string");
            const char c = text_[pos_];
            if (c == '\\') {
                const char e = peek(1);
                value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                pos_ += 2;
            } else if (c == quote && (!long_form || (peek(1) == quote && peek(2) == quote))) {
                pos_ += long_form ? 3 : 1;
                break;
            } else {
                if (!long_form && c == '\n')
                    fail("line break in a short string");
                value += c;
                ++pos_;
            }
        }
        // The tag or datatype is read only to move past it and is not kept. A datatype still goes
        // through the normal lookup, so an undeclared prefix in it is an error.
        if (peek() == '@') {
            ++pos_;
            bare_word();
        } else if (peek() == '^' && peek(1) == '^') {
            pos_ += 2;
            if (peek() == '<')
                iri_ref();
            else
                prefixed(bare_word());
        }
        return "\"" + value;
    }

    // Builds the RDF linked list. For (1 2) with fresh nodes b1 and b2, it stores b1 first 1, b1
    // rest b2, b2 first 2, b2 rest nil, and returns b1. An empty collection is nil itself and
    // stores nothing.
    std::string collection() {
        ++pos_; // (
        std::string head = "<" + rdf + "nil>", last;
        // At the end of the text peek() gives NUL, not ')', so the loop is entered once more and
        // the check inside reports the missing bracket.
        for (skip_space(); peek() != ')'; skip_space()) {
            if (pos_ >= text_.size())
                fail("unterminated collection");
            const std::string cell = new_blank();
            if (last.empty())
                head = cell;
            else
                triples_.push_back({last, "<" + rdf + "rest>", cell});
            triples_.push_back({cell, "<" + rdf + "first>", node(true)});
            last = cell;
        }
        ++pos_;
        if (!last.empty())
            triples_.push_back({last, "<" + rdf + "rest>", "<" + rdf + "nil>"});
        return head;
    }

    // Reads the list after a subject: ';' starts a new predicate and ',' another object for the
    // same one. It stops before the closing '.' or ']', which the caller checks.
    void predicate_objects(const std::string& subject) {
        for (;;) {
            skip_space();
            std::string predicate;
            // The next character is tested so that "atom:supports" or "a:x" is not cut short and
            // read as rdf:type.
            if (peek() == 'a' && !name_char(peek(1))) {
                ++pos_;
                predicate = "<" + rdf + "type>";
            } else {
                predicate = node(false);
            }
            for (;;) {
                // node() runs before the push, so the triples of a bracketed port are stored ahead
                // of the one that links the port to its plug-in. Lookups therefore must not depend
                // on that order.
                triples_.push_back({subject, predicate, node(true)});
                skip_space();
                if (peek() != ',')
                    break;
                ++pos_;
            }
            skip_space();
            if (peek() != ';')
                return;
            while (peek() == ';') { // repeated semicolons are allowed
                ++pos_;
                skip_space();
            }
            // The last semicolon may have nothing after it, as in "lv2:index 0 ; ]"; without this
            // test the bracket would be read as a predicate.
            if (peek() == '.' || peek() == ']')
                return;
        }
    }

    std::string path_, base_, text_;
    size_t pos_ = 0;
    std::map<std::string, std::string> prefixes_;
    std::vector<Triple>& triples_;
    int& blank_count_;
};

// Scans all triples and keeps the order in which they were read, duplicates included. No match
// gives an empty vector.
std::vector<std::string> objects(const std::vector<Triple>& triples, const std::string& subject,
                                 const std::string& predicate) {
    std::vector<std::string> found;
    for (const Triple& t : triples)
        if (t.subject == subject && t.predicate == predicate)
            found.push_back(t.object);
    return found;
}

// Takes the first object only and drops its quote mark. A missing value, an IRI and an empty
// literal all give an empty string, so callers cannot tell them apart.
std::string literal_of(const std::vector<Triple>& triples, const std::string& subject,
                       const std::string& predicate) {
    const auto found = objects(triples, subject, predicate);
    return !found.empty() && !found[0].empty() && found[0][0] == '"' ? found[0].substr(1) : "";
}

} // namespace

PluginInfo read_bundle(const std::string& bundle_dir, const std::string& uri) {
    std::string dir = bundle_dir;
    // The size test keeps "/" from being reduced to nothing.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttl") == 0)
                files.push_back(name);
        }
        closedir(d);
    } else {
        throw std::runtime_error("cannot open the bundle folder " + dir);
    }
    // readdir() promises no order. Sorting fixes the order of the triples, and with it which value
    // is found first when several files state one.
    std::sort(files.begin(), files.end());
    std::vector<Triple> triples;
    int blank_count = 0;
    // Each file gets a new reader, so prefixes and @base do not carry over, but all add to one
    // list: a plug-in may name its binary in one file and its ports in another.
    for (const std::string& name : files)
        TurtleReader(dir + "/" + name, "file://" + dir + "/" + name, triples, blank_count).read();

    const std::string plugin = "<" + uri + ">";
    PluginInfo info;
    const auto binaries = objects(triples, plugin, "<" + lv2 + "binary>");
    if (binaries.empty())
        throw std::runtime_error("no lv2:binary for " + uri + " in " + dir);
    const std::string binary = binaries[0].substr(1, binaries[0].size() - 2);
    if (binary.rfind("file://", 0) != 0)
        throw std::runtime_error("the binary of " + uri + " is not a file: " + binary);
    info.binary_path = binary.substr(7);

    std::set<uint32_t> indices;
    for (const std::string& port : objects(triples, plugin, "<" + lv2 + "port>")) {
        PortInfo p;
        const std::string index = literal_of(triples, port, "<" + lv2 + "index>");
        if (index.empty())
            throw std::runtime_error("a port of " + uri + " has no lv2:index");
        p.index = static_cast<uint32_t>(std::stoul(index));
        if (!indices.insert(p.index).second)
            throw std::runtime_error("two ports of " + uri + " have index " + index);
        p.symbol = literal_of(triples, port, "<" + lv2 + "symbol>");
        // A port usually has several types, such as lv2:InputPort and lv2:AudioPort. Types not
        // listed here change nothing: an input keeps the default of input, and a port with no
        // known kind stays PortKind::other.
        for (const std::string& type : objects(triples, port, "<" + rdf + "type>")) {
            if (type == "<" + lv2 + "OutputPort>")
                p.input = false;
            else if (type == "<" + lv2 + "ControlPort>")
                p.kind = PortKind::control;
            else if (type == "<" + lv2 + "AudioPort>")
                p.kind = PortKind::audio;
            else if (type == "<" + lv2 + "CVPort>")
                p.kind = PortKind::cv;
            else if (type == "<" + atom_ns + "AtomPort>")
                p.kind = PortKind::atom;
        }
        for (const std::string& event : objects(triples, port, "<" + atom_ns + "supports>"))
            p.midi = p.midi || event == "<http://lv2plug.in/ns/ext/midi#MidiEvent>";
        std::string value = literal_of(triples, port, "<" + lv2 + "default>");
        if (value.empty())
            value = literal_of(triples, port, "<" + lv2 + "minimum>");
        p.default_value = value.empty() ? 0.0f : std::strtof(value.c_str(), nullptr);
        info.ports.push_back(p);
    }
    if (info.ports.empty())
        throw std::runtime_error("no ports for " + uri + " in " + dir);
    std::sort(info.ports.begin(), info.ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.index < b.index; });
    // Once sorted and free of duplicates, indices without a gap equal their positions, so callers
    // may use a port's index to reach it in the vector. Indices 0, 1, 3 fail at position 2.
    for (size_t i = 0; i < info.ports.size(); ++i)
        if (info.ports[i].index != i)
            throw std::runtime_error("the ports of " + uri + " are not numbered 0 to " +
                                     std::to_string(info.ports.size() - 1));
    return info;
}

} // namespace lv2_daw
