/*
 * Turns command-line arguments into a ToolOptions and composes the usage and help texts, both from
 * one table of flags. Parsing walks the arguments once, checks each value and stores it through
 * its table entry, then makes the checks that need the whole line: input files, flags that depend
 * on one another, an output, and what the paths name on disk. Usage errors end in one helper that
 * prints the problem with the synopsis and yields false. Warnings about the include roots are a
 * separate step that works on the parsed options and stops nothing.
 */
#include "tools/tvxgen/command_line_flags.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "tools/tvxgen/schema.h"
#include "tools/tvxgen/shown_text.h"
#include "tools/tvxgen/source_tree.h"

namespace tvxgen {

namespace {

namespace fs = std::filesystem;

// What a flag's value names on disk, for the checks made before any run.
enum class PathKind { kNone, kFolder, kFile };

// Entries of the table use designated initializers, which must follow the order of these members,
// so a member inserted here fixes its place in each entry. An entry without a placeholder is a
// switch and has no noun either.
struct Flag {
  const char* name;         // as typed: "-I", "--cpp_out"
  const char* placeholder;  // "<dir>"; nullptr for a flag without a value
  const char* noun;         // what the value is, for messages: "a directory"
  bool repeatable = false;
  bool may_be_empty = false;
  bool is_output = false;  // one output flag at least is needed for a run
  PathKind path_kind = PathKind::kNone;
  // Has to match the name of a table entry exactly: ParseToolOptions looks it up and uses the
  // result without testing for null.
  const char* needs = nullptr;  // a flag without which this one means nothing
  const char* help;
  // Stores the value; false when it is not one (the message then shows it).
  bool (*take)(const std::string& value, ToolOptions* options);
};

// A field count: decimal digits, from 1 to the highest field number (no
// type has more fields), as the noun of --cpp_table_parse_from says.
static_assert(kMaxFieldNumber == 536870911);
// Leading zeros are accepted, so "007" gives 7, while signs, spaces and an empty text are refused.
// `count` is written only on success.
bool ParseFieldCount(const std::string& text, size_t* count) {
  if (text.empty()) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after each digit, so the value before the next multiplication is at most
    // kMaxFieldNumber and a text of any length cannot overflow the 64-bit integer.
    if (value > kMaxFieldNumber) return false;
  }
  // Reached by "0" and by any longer run of zeros.
  if (value == 0) return false;
  *count = static_cast<size_t>(value);
  return true;
}

// The order of entries is visible: the synopsis, the help and the list of output flags follow it.
// Parsing also uses the addresses of entries as map keys, so flags that were given are visited in
// this order too.
const Flag kFlags[] = {
    {.name = "-I",
     .placeholder = "<dir>",
     .noun = "a directory",
     .repeatable = true,
     .help = "an include root (also -I<dir>); repeat it for more roots, searched in the order "
             "given (\".\" when none is given). A named file is registered by its path below "
             "the deepest root that holds it; imports are found by registered path. A root "
             "that does not exist is warned about",
     .take = [](const std::string& v, ToolOptions* o) {
       // Appends where the other entries overwrite, since roots are searched in the order given.
       o->roots.push_back(v);
       return true;
     }},
    {.name = "--descriptor_out",
     .placeholder = "<dir>",
     .noun = "a directory",
     .is_output = true,
     .path_kind = PathKind::kFolder,
     .help = "writes <dir>/<registered path>.bin for each named file: its description, a "
             "serialized FileDescriptorTvx",
     .take = [](const std::string& v, ToolOptions* o) {
       o->descriptor_out = v;
       return true;
     }},
    {.name = "--include_source_info",
     .placeholder = nullptr,
     .noun = nullptr,
     .needs = "--descriptor_out",
     .help = "adds to each description its source info, the line and column span of each "
             "element and the comments before and after it",
     .take = [](const std::string&, ToolOptions* o) { return o->include_source_info = true; }},
    {.name = "--layout_out",
     .placeholder = "<file.json>",
     .noun = "a file name",
     .is_output = true,
     .path_kind = PathKind::kFile,
     .help = "writes <file.json>, one JSON report of the message types of the named files: "
             "each type's table index, the order of its members in the generated class and "
             "the has-bit index of each field",
     .take = [](const std::string& v, ToolOptions* o) {
       o->layout_out = v;
       return true;
     }},
    {.name = "--cpp_out",
     .placeholder = "<dir>",
     .noun = "a directory",
     .is_output = true,
     .path_kind = PathKind::kFolder,
     .help = "writes the C++ classes of each named file as <dir>/<registered path>.h and "
             "<dir>/<registered path>.cc",
     .take = [](const std::string& v, ToolOptions* o) {
       o->cpp_out = v;
       return true;
     }},
    {.name = "--cpp_table_parse_from",
     .placeholder = "<fields>",
     .noun = "a field count from 1 to 536870911",
     .needs = "--cpp_out",
     .help = "types of at least <fields> fields parse through the runtime's shared table loop "
             "instead of a loop generated for each; types the table cannot describe keep "
             "theirs",
     .take = [](const std::string& v, ToolOptions* o) {
       // On a refused text the option keeps its former value, and the parser builds the message
       // from the noun above.
       return ParseFieldCount(v, &o->cpp.table_parse_min_fields);
     }},
    {.name = "--outline_out",
     .placeholder = "<file.json>",
     .noun = "a file name",
     .is_output = true,
     .path_kind = PathKind::kFile,
     .help = "writes <file.json>, one JSON outline of the named files for build steps: the "
             "file each import statement names, with the line and column of its \"import\", "
             "and the type each extension extends, with its number and the number's place",
     .take = [](const std::string& v, ToolOptions* o) {
       o->outline_out = v;
       return true;
     }},
    {.name = "--plugin",
     .placeholder = "<program>",
     .noun = "a program",
     .is_output = true,
     .needs = "--plugin_out",
     .help = "runs the code-generator plugin <program> (a path; PATH is not searched): one "
             "request on its standard input (the named files, their imports and the "
             "parameter), its response read from its standard output",
     .take = [](const std::string& v, ToolOptions* o) {
       o->plugin.program = v;
       return true;
     }},
    {.name = "--plugin_out",
     .placeholder = "<dir>",
     .noun = "a directory",
     .path_kind = PathKind::kFolder,
     .needs = "--plugin",
     .help = "writes the files of the plugin's response under <dir>; a name that would leave "
             "<dir> is refused",
     .take = [](const std::string& v, ToolOptions* o) {
       o->plugin.out_dir = v;
       return true;
     }},
    {.name = "--plugin_parameter",
     .placeholder = "<text>",
     .noun = "a text",
     .may_be_empty = true,
     .needs = "--plugin",
     .help = "the parameter of the plugin's request; it may be empty",
     .take = [](const std::string& v, ToolOptions* o) {
       o->plugin.parameter = v;
       // An empty parameter is allowed, so this mark is what tells "--plugin_parameter=" from a
       // flag that was left out. The assignment also supplies the true that reports success.
       return o->plugin.parameter_given = true;
     }},
    {.name = "--help",
     .placeholder = nullptr,
     .noun = nullptr,
     .help = "prints this text on standard output and does nothing else",
     .take = [](const std::string&, ToolOptions* o) { return o->help = true; }},
    {.name = "--version",
     .placeholder = nullptr,
     .noun = nullptr,
     .help = "prints tvxgen's version, the runtime's, on standard output and does nothing else",
     .take = [](const std::string&, ToolOptions* o) { return o->version = true; }},
};

constexpr size_t kWidth = 79;

// Matches the whole name only, and gives null for an unknown one. The pointer leads into kFlags,
// so two lookups of one name give the same address, which lets callers use it as the flag's
// identity.
const Flag* FindFlag(const std::string& name) {
  for (const Flag& flag : kFlags) {
    if (name == flag.name) return &flag;
  }
  return nullptr;
}

// Whether the parser reads `arg` as a flag.
bool IsFlag(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The flag `text` starts with as it would be typed: "-I...", "--cpp_out" or
// "--cpp_out=...".
const Flag* FlagAtStartOf(const std::string& text) {
  // Comparing from position 0 is valid for texts shorter than two characters as well; they simply
  // do not match.
  if (text.compare(0, 2, "-I") == 0) return FindFlag("-I");
  if (text.compare(0, 2, "--") != 0) return nullptr;
  // Without an "=" the find gives npos and the whole text is looked up.
  return FindFlag(text.substr(0, text.find('=')));
}

// The flag as it is written with its value: "-I <dir>", "--cpp_out=<dir>".
std::string Spelled(const Flag& flag) {
  if (flag.placeholder == nullptr) return flag.name;
  // The second character tells the two styles apart: a dash there means a long flag, which takes
  // "=", while "-I" takes a space.
  return std::string(flag.name) + (flag.name[1] == '-' ? "=" : " ") + flag.placeholder;
}

// `words` filled into lines of at most kWidth columns, the first starting
// with `first` (ending in a space when a word follows it on its line), the
// others with `indent` spaces.
std::string Wrapped(const std::string& first, size_t indent,
                    const std::vector<std::string>& words) {
  // `text` collects the whole result, and `line` repeats only the current line so that its width
  // can be measured, the prefix included.
  std::string text = first, line = first;
  bool line_has_word = false;
  for (const std::string& word : words) {
    // With 70 columns used, a word of 8 fits exactly (70 + 1 + 8 = 79) and one of 9 moves down. A
    // word too wide for any line is kept whole; without the line_has_word test it would leave a
    // line of bare indentation before it.
    if (line_has_word && line.size() + 1 + word.size() > kWidth) {
      text += "\n" + std::string(indent, ' ');
      line = std::string(indent, ' ');
      line_has_word = false;
    }
    const std::string piece = (line_has_word ? " " : "") + word;
    text += piece;
    line += piece;
    line_has_word = true;
  }
  return text + "\n";
}

// Splits at any run of whitespace, so spacing inside the help strings does not survive into the
// output, and an empty text gives no words.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// "--a, --b or --c" of the output flags.
std::string OutputFlagList() {
  std::vector<std::string> names;
  for (const Flag& flag : kFlags) {
    if (flag.is_output) names.push_back(flag.name);
  }
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // The first name is tested before the last, so a list of one gets no " or ".
    list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return list;
}

std::string Synopsis() {
  std::vector<std::string> words;
  for (const Flag& flag : kFlags) {
    // These two run alone, so they get usage lines of their own below instead of a place among the
    // options.
    if (std::string(flag.name) == "--help" || std::string(flag.name) == "--version") continue;
    // Each bracketed flag is one word to Wrapped, so "[-I <dir>]" is not broken at its inner
    // space.
    words.push_back("[" + Spelled(flag) + "]" + (flag.repeatable ? "..." : ""));
  }
  words.push_back("<files.tvx>...");
  // 14 is the width of "usage: tvxgen ", which lines later rows up under the first flag. The two
  // closing lines carry their seven spaces by hand.
  return Wrapped("usage: tvxgen ", 14, words) + "       tvxgen --help\n       tvxgen --version\n";
}

// The result is constantly false, so that a caller can report and leave with a single return
// statement.
bool Fail(std::ostream& err, const std::string& problem) {
  err << "tvxgen: " << ShownText(problem) << "\n" << Synopsis();
  return false;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A value that names something of the wrong kind would fail only once the
// schemas are read and every output is made.
bool CheckPathKind(const Flag& flag, const std::string& value, std::ostream& err) {
  std::error_code ec;
  // The overload with an error code reports a failure through the returned status instead of
  // throwing. Symbolic links are followed, so a link to a folder counts as a folder.
  const fs::file_status status = fs::status(value, ec);
  if (!fs::exists(status)) {
    // Made when the output is written, unless a part on the way is a file
    // (which status reports as a path that does not exist).
    fs::path prefix;
    // Checks the parents from the outermost inwards: for "a/b/c.json" first "a", then "a/b". A
    // bare file name has an empty parent path and skips the loop.
    for (const fs::path& part : fs::path(value).parent_path()) {
      prefix /= part;
      const fs::file_status on_the_way = fs::status(prefix, ec);
      // Nothing can exist below a missing part, so the remaining parts need no look.
      if (!fs::exists(on_the_way)) break;
      if (!fs::is_directory(on_the_way)) {
        return Fail(err, std::string(flag.name) + " names " + Quoted(value) + ", but " +
                             Quoted(prefix.string()) + " is not a directory");
      }
    }
    return true;
  }
  if (flag.path_kind == PathKind::kFolder && !fs::is_directory(status)) {
    return Fail(err, std::string(flag.name) + " names " + Quoted(value) +
                         ", which is not a directory");
  }
  // Only a directory is refused for a file output; something like /dev/stdout passes this check.
  if (flag.path_kind == PathKind::kFile && fs::is_directory(status)) {
    return Fail(err, std::string(flag.name) + " names " + Quoted(value) +
                         ", which is a directory, not a file");
  }
  return true;
}

}  // namespace

// Options are stored while the line is still being read, so after a false result `options` may be
// partly filled and should not be used. Flags and file names may be mixed in any order.
bool ParseToolOptions(const std::vector<std::string>& args, ToolOptions* options,
                      std::ostream& err) {
  std::map<const Flag*, std::string> given;  // the first value of each flag
  std::vector<std::string> warnings;         // said once the line is accepted
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" counts as a file name. "--" does not end the flags: it is looked up like one and
    // refused as unknown.
    if (!IsFlag(arg)) {
      options->files.push_back(arg);
      continue;
    }
    const Flag* flag = nullptr;
    std::optional<std::string> value;
    if (arg.compare(0, 2, "-I") == 0) {
      flag = FindFlag("-I");
      if (arg.size() > 2) {
        // Everything after the two characters is the value, so "-I=inc" names a folder "=inc".
        value = arg.substr(2);
      } else if (i + 1 < args.size()) {
        // A flag there means the value was left out: "-I --cpp_out=o".
        if (IsFlag(args[i + 1])) {
          return Fail(err, "-I needs a directory, not the flag " + Quoted(args[i + 1]) +
                               " that follows it");
        }
        // Advancing the index consumes the argument, which would otherwise be read again as an
        // input file. When "-I" comes last, the value stays unset and the general check below
        // reports it.
        value = args[++i];
      }
    } else if (arg.compare(0, 2, "--") == 0) {
      const size_t equals = arg.find('=');
      flag = FindFlag(arg.substr(0, equals));
      // Only the first "=" separates, so "--plugin_parameter=a=b" carries "a=b". "--cpp_out=" has
      // an empty value and "--cpp_out" has none, and the two get different messages.
      if (equals != std::string::npos) value = arg.substr(equals + 1);
    }
    // Also catches short flags such as "-x", for which neither branch above sets anything.
    if (flag == nullptr) return Fail(err, "unknown flag " + Quoted(arg));
    const std::string name = flag->name;
    if (flag->placeholder == nullptr && value) return Fail(err, name + " takes no value");
    // Once this and the test before it have passed, a value is present exactly when the flag takes
    // one. The dereferences of `value` further down rely on that.
    if (flag->placeholder != nullptr && !value) {
      return Fail(err, name + " needs " + flag->noun + " (" + Spelled(*flag) + ")");
    }
    if (flag->placeholder != nullptr && value->empty() && !flag->may_be_empty) {
      return Fail(err, name + " needs " + flag->noun + ", not an empty value");
    }
    // A switch given twice asks for the same thing twice.
    const auto [first, is_new] = given.emplace(flag, value.value_or(""));
    // emplace leaves an existing entry alone, so `first` still holds the earlier value for the
    // message. Repeating a flag with the same value is refused too; only -I may recur.
    if (!is_new && !flag->repeatable && value) {
      return Fail(err, name + " is given twice, as " + Quoted(first->second) + " and as " +
                           Quoted(*value) + ": give it once");
    }
    // A switch passes an empty text here and its function returns true, so the failure branch is
    // reached only with a value to show.
    if (!flag->take(value.value_or(""), options)) {
      return Fail(err, name + " needs " + flag->noun + ", not " + Quoted(*value));
    }
    // Leaves before the checks on files and outputs, so "tvxgen --help" is a complete line, and
    // drops any warnings collected so far. Earlier arguments still count: "--bogus --help" fails,
    // while "--help --bogus" succeeds.
    if (options->help || options->version) return true;
    // "--cpp_out=--layout_out=x.json" names a folder "--layout_out=x.json";
    // a free text (the plugin's parameter) may say anything.
    if (value && !flag->may_be_empty) {
      // Only a warning, because a folder may really have such a name; the value is already stored
      // and is used as given.
      if (const Flag* spelled = FlagAtStartOf(*value)) {
        warnings.push_back("tvxgen: warning: the value of " + name + ", " + ShownText(Quoted(*value)) +
                           ", starts with the flag " + spelled->name + "\n");
      }
    }
  }
  // From here on the checks look at the whole line, which is why they wait for the loop to end:
  // "--plugin_out" may come before the "--plugin" it needs.
  if (options->files.empty()) return Fail(err, "no input files");
  for (const Flag& flag : kFlags) {
    // `flag` has to be a reference into the table, since its address is the key in `given`; a copy
    // would never be found.
    if (flag.needs == nullptr || !given.count(&flag)) continue;
    const Flag* needed = FindFlag(flag.needs);
    if (given.count(needed)) continue;
    // Separates a one-way need from a mutual one. "--include_source_info" alone gets "needs
    // --descriptor_out", because that flag needs nothing back, while "--plugin" alone gets
    // "--plugin and --plugin_out go together".
    if (needed->needs == nullptr || std::string(needed->needs) != flag.name) {
      return Fail(err, std::string(flag.name) + " needs " + needed->name);
    }
    // Two flags that need each other are named in the order of the table.
    const bool flag_first = &flag < needed;
    return Fail(err, std::string(flag_first ? flag.name : needed->name) + " and " +
                         (flag_first ? needed->name : flag.name) + " go together");
  }
  bool has_output = false;
  // "--plugin_out" is not an output flag in the table, "--plugin" is. As the pairs were checked
  // first, a lone "--plugin_out" is told about its partner rather than that there is nothing to
  // write.
  for (const auto& [flag, value] : given) has_output = has_output || flag->is_output;
  if (!has_output) return Fail(err, "nothing to write: give " + OutputFlagList());
  for (const auto& [flag, value] : given) {
    // The checks that touch the disk come last, after all those on the line itself. `given` holds
    // only first values, which is enough because no flag with a path kind is repeatable.
    if (flag->path_kind != PathKind::kNone && !CheckPathKind(*flag, value, err)) return false;
  }
  // The default applies only when no root was given, so an explicit -I replaces "." and does not
  // add to it.
  if (options->roots.empty()) options->roots.push_back(".");
  for (const std::string& warning : warnings) err << warning;
  return true;
}

// Expects options that ParseToolOptions has accepted, so that the default root is already in the
// list. A bad root does not end the run from here.
void WarnAboutMissingRoots(const ToolOptions& options, std::ostream& err) {
  for (const std::string& root : options.roots) {
    struct stat info;
    if (stat(root.c_str(), &info) != 0) {
      // A root in a folder that cannot be entered is there all the same.
      const int error = errno;
      // ENOTDIR covers a root such as "notes.txt/inc", where a file stands on the way. Other
      // failures say nothing about whether the root exists, so the system's reason is shown
      // instead.
      const bool missing = error == ENOENT || error == ENOTDIR;
      err << "tvxgen: warning: -I root " << ShownText(Quoted(root))
          << (missing ? " does not exist" : " cannot be looked at: " + ErrnoText(error)) << "\n";
    } else if (!S_ISDIR(info.st_mode)) {
      err << "tvxgen: warning: -I root " << ShownText(Quoted(root)) << " is not a directory\n";
    }
  }
}

std::string HelpText() {
  std::string text = Synopsis() + "\n";
  // The empty prefix and zero indent set this paragraph flush left, unlike the descriptions of the
  // flags.
  text += Wrapped("", 0,
                  Words("Reads the named schema files and the files they import, has the "
                        "runtime's descriptor pool judge them, and writes the outputs asked for: "
                        "give " + OutputFlagList() + ", one or more. Each named file gets its "
                        "own output; an import gets none. Missing output folders are made. A "
                        "description, layout report, outline or C++ file that already holds "
                        "what would be written is left untouched. A run that fails leaves "
                        "every output as it was."));
  text += "\n";
  for (const Flag& flag : kFlags) {
    text += "  " + Spelled(flag) + "\n";
    // Puts the dependency in front of the description, as in "with --plugin: ", before the words
    // are wrapped together.
    const std::string needs = flag.needs ? std::string("with ") + flag.needs + ": " : "";
    text += Wrapped(std::string(6, ' '), 6, Words(needs + flag.help));
  }
  text += "\nExit status:\n";
  // The prefix is five columns wide, like the indent, so later lines align with the text after the
  // status number.
  text += Wrapped("  0  ", 5,
                  Words("every output was written; warnings (a file without a syntax "
                        "statement, an -I root that does not exist) go to standard error and "
                        "fail nothing"));
  text += Wrapped("  1  ", 5,
                  Words("a usage error, a refused schema, a plugin that failed or an output "
                        "that could not be written; one line per problem on standard error, "
                        "as <file>:<line>:<column>: <message> where it has a place"));
  return text;
}

}  // namespace tvxgen
