/*
 * Turns the argument list into an Options value, and packs such a value into one string that can
 * be unpacked again. Parsing walks the arguments once: options take effect as they are met, while
 * plain arguments wait until the end, because the last may be a start drive and the journal
 * actions treat them differently. The file test is passed in as a function and settles names that
 * could be read two ways. parse returns 0, or 2 with a message in error. encode and decode must
 * agree on the order and form of the fields.
 */
#include "platform/host/cmdline.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/host/geometry.h"

namespace cmdline {

// stat follows links, so a link to nothing counts as missing, while a directory counts as
// existing. Any failure of stat gives false, also one caused by missing permission.
bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

// Accepts one letter or digit, alone or with a colon, such as "b" or "B:". The cast is needed
// because isalnum is undefined for negative char values, which bytes above 0x7F can give.
bool isDriveForm(const std::string& a) {
    if (a.empty() || a.size() > 2) return false;
    if (!std::isalnum(static_cast<unsigned char>(a[0]))) return false;
    return a.size() == 1 || a[1] == ':';
}

// "X=IMAGE[@N]" of --drive.
bool parseDriveOption(const std::string& arg, ExistsFn exists, Mount& m, std::string& error) {
    // The shortest accepted form is a letter, '=' and one more character, so the path is never
    // empty.
    if (arg.size() < 3 || arg[1] != '=' || !std::isalpha(static_cast<unsigned char>(arg[0]))) {
        error = "--drive wants X=IMAGE[@N], not '" + arg + "'";
        return false;
    }
    m.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[0])));
    m.path = arg.substr(2);
    // IMAGE@N: partition N (1-4 primary, 5 on the logical drives), unless a
    // file of that whole name exists.
    size_t at = m.path.rfind('@');
    // For "A=disk.img@2" the path is first "disk.img@2"; the '@' is followed by one digit, so
    // partition becomes 2 and the path "disk.img". A suffix of more than three digits, or one
    // starting with 0, stays part of the name. The digit limit also keeps stoi in range. exists
    // comes last, so it is asked only when the name has the right form.
    if (at != std::string::npos && at > 0 && at + 1 < m.path.size() && m.path.size() - at - 1 <= 3 &&
        m.path[at + 1] != '0' && m.path.find_first_not_of("0123456789", at + 1) == std::string::npos &&
        !exists(m.path)) {
        m.partition = std::stoi(m.path.substr(at + 1));
        m.path.resize(at);
    }
    return true;
}

// "256M", "64K", "1G" or a byte count.
bool parseSize(const std::string& text, unsigned long long& out) {
    // A suffix may be in either case and multiplies by a power of 1024: "256M" gives 256 * 1048576
    // = 268435456. A suffix alone, a sign or a fraction is refused, and out is written only on
    // success.
    if (text.empty() || text.size() > 18) return false;
    std::string digits = text;
    unsigned long long unit = 1;
    switch (std::toupper(static_cast<unsigned char>(text.back()))) {
        case 'K': unit = 1ull << 10; break;
        case 'M': unit = 1ull << 20; break;
        case 'G': unit = 1ull << 30; break;
        default: break;
    }
    if (unit != 1) digits.pop_back();
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoull(digits) * unit;
    return true;
}

}  // namespace

int parse(const std::vector<std::string>& args, ExistsFn exists, Options& out, std::string& error) {
    // Starts from the defaults, so nothing from an earlier call survives. After a return of 2, out
    // may hold the options read before the error.
    out = Options{};
    std::vector<std::string> positional;
    // Gets one entry for each entry of positional, empty where no geometry was given, so the same
    // index serves both.
    std::vector<std::string> positionalGeometry;  // the --geometry given before each
    std::string pendingGeometry;
    bool afterDrive = false;  // the last option was --drive: a --geometry now is that drive's
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The flag is taken and cleared for each argument, so only a --geometry directly after
        // --drive and its value belongs to that drive. Anything in between, even --read-only,
        // makes it wait for the next plain argument.
        const bool wasAfterDrive = afterDrive;
        afterDrive = false;
        // An empty argument and a lone "-" are too short to be options and count as plain ones.
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            positionalGeometry.push_back(pendingGeometry);
            pendingGeometry.clear();
            continue;
        }
        if (a == "--") {
            // From here on each argument is plain, so an image whose name starts with '-' can be
            // given.
            optionsEnd = true;
            continue;
        }
        // --name=value and --name value.
        std::string name = a, value;
        bool hasValue = false;
        size_t eq = a.find('=');
        // Split at the first '=', so "--drive=A=disk.img" gives the value "A=disk.img". Short
        // options are not split.
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        // Takes the text after '=' if there was one, even an empty one, else uses up the next
        // argument whatever it looks like: "--geometry --check" takes "--check" as the layout.
        // Moving i here keeps the loop from seeing that value as an argument of its own.
        auto takeValue = [&]() -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        // Refuses forms like "--force=no", which would otherwise switch the option on.
        auto noValue = [&]() -> bool {
            if (!hasValue) return true;
            error = "option " + name + " takes no value";
            return false;
        };
        if (name == "--read-only") {
            if (!noValue()) return 2;
            out.readOnly = true;
        } else if (name == "--no-loader") {
            if (!noValue()) return 2;
            out.noLoader = true;
        } else if (name == "--help" || name == "-h") {
            if (!noValue()) return 2;
            out.help = true;
        } else if (name == "--version") {
            if (!noValue()) return 2;
            out.version = true;
        } else if (name == "--check") {
            if (!noValue()) return 2;
            out.check = true;
        } else if (name == "--drive") {
            if (!takeValue()) return 2;
            Mount m;
            if (!parseDriveOption(value, exists, m, error)) return 2;
            // Letters were raised to upper case by parseDriveOption, so "a=" and "A=" clash here
            // too.
            for (const Mount& other : out.mounts) {
                if (other.letter == m.letter) {
                    error = std::string("drive ") + m.letter + ": given twice";
                    return 2;
                }
            }
            out.mounts.push_back(m);
            afterDrive = true;
        } else if (name == "--geometry") {
            if (!takeValue()) return 2;
            // The layout is parsed only to report a bad one now. What is kept is its text, which
            // encode can pass on unchanged.
            hostgeom::Layout layout;
            if (!hostgeom::parseLayout(value, layout, error)) return 2;
            if (wasAfterDrive) {
                // Safe to use back(): wasAfterDrive means the previous option has just added a
                // mount.
                out.mounts.back().geometry = value;
            } else {
                if (!pendingGeometry.empty()) {
                    error = "--geometry given twice before an image";
                    return 2;
                }
                pendingGeometry = value;
            }
        } else if (name == "--find-geometry") {
            if (!takeValue()) return 2;
            out.findGeometry = value;
        } else if (name == "--sample") {
            if (!takeValue()) return 2;
            // "--sample=" counts as having a value, so emptiness needs its own test.
            if (value.empty()) {
                error = "--sample needs a file name";
                return 2;
            }
            Mount m;
            m.path = value;
            m.sample = true;
            out.mounts.push_back(m);
        } else if (name == "--no-journal") {
            if (!noValue()) return 2;
            out.noJournal = true;
        } else if (name == "--journal-dir") {
            if (!takeValue()) return 2;
            if (value.empty()) {
                error = "--journal-dir needs a folder";
                return 2;
            }
            out.journalDir = value;
        } else if (name == "--journal-limit") {
            if (!takeValue()) return 2;
            if (!parseSize(value, out.journalLimit)) {
                error = "--journal-limit wants a size like 256M, not '" + value + "'";
                return 2;
            }
        } else if (name == "--history" || name == "--redo") {
            if (!noValue()) return 2;
            out.action = name == "--history" ? Action::kHistory : Action::kRedo;
        } else if (name == "--undo") {
            // Its value is only taken as --undo=N: "--undo IMAGE" names the image.
            out.action = Action::kUndo;
            if (hasValue) {
                // At most 18 digits fit an unsigned long long, and number is tested before stoull
                // runs, so the conversion cannot throw. Operation 0 is refused.
                bool number = !value.empty() && value.size() <= 18 &&
                              value.find_first_not_of("0123456789") == std::string::npos;
                if (value != "session" && (!number || std::stoull(value) == 0)) {
                    error = "--undo= wants an operation number or 'session', not '" + value + "'";
                    return 2;
                }
                out.undoTarget = value;
            }
        } else if (name == "--dry-run") {
            if (!noValue()) return 2;
            out.dryRun = true;
        } else if (name == "--force") {
            if (!noValue()) return 2;
            out.force = true;
        } else {
            error = "unknown option " + name;
            return 2;
        }
    }
    // A geometry is cleared when a plain argument takes it, so one still waiting here has nothing
    // to apply to.
    if (!pendingGeometry.empty()) {
        error = "--geometry " + pendingGeometry + " is followed by no image";
        return 2;
    }
    // The journal actions finish in this branch and never reach the drive handling below, so a
    // lone "b" is taken as an image name here.
    if (out.action != Action::kEdit) {
        // One image, as IMAGE or IMAGE@N; no drive argument.
        if (positional.size() != 1 || !out.mounts.empty()) {
            error = "--history, --undo and --redo take one IMAGE (or IMAGE@N)";
            return 2;
        }
        Mount m;
        m.path = positional[0];
        m.geometry = positionalGeometry[0];
        // IMAGE@N: partition N (1-4 primary, 5 on the logical drives).
        const size_t at = m.path.rfind('@');
        // The same suffix rule as for --drive; this length counts the '@' too, so 4 again allows
        // three digits.
        if (at != std::string::npos && at + 1 < m.path.size() && m.path.size() - at <= 4 &&
            m.path.find_first_not_of("0123456789", at + 1) == std::string::npos && m.path[at + 1] != '0' &&
            !exists(m.path)) {
            m.partition = std::stoi(m.path.substr(at + 1));
            m.path.resize(at);
        }
        out.mounts.push_back(m);
        // Listing the history is still allowed together with --no-journal.
        if (out.action != Action::kHistory && out.noJournal) {
            error = "--undo and --redo write through the journal: not with --no-journal";
            return 2;
        }
        return 0;
    }
    if (out.dryRun || out.force) {
        error = "--dry-run and --force go with --undo or --redo";
        return 2;
    }
    // The last plain argument is the start drive only if it has that form, no file has that name
    // and no geometry was given for it. So "disk.img b:" mounts one image and starts on b:, unless
    // a file called "b:" exists.
    if (!positional.empty() && isDriveForm(positional.back()) && !exists(positional.back()) &&
        positionalGeometry.back().empty()) {
        out.drive = positional.back();
        positional.pop_back();
    }
    // Plain images come after all --drive and --sample mounts, whatever their order on the command
    // line. They get no letter here.
    for (size_t k = 0; k < positional.size(); ++k) {
        Mount m;
        m.path = positional[k];
        m.geometry = positionalGeometry[k];
        out.mounts.push_back(m);
    }
    // --check takes one image and nothing else.
    if (out.check && (out.mounts.size() != 1 || out.mounts[0].sample || !out.drive.empty())) {
        // A sample mount or a start drive is refused as well, so "--check disk.img b:" ends here
        // when no file is called "b:".
        error = "--check wants exactly one IMAGE";
        return 2;
    }
    return 0;
}

// Fields are "<length>:<bytes>", so any byte can be in a path.
namespace {
// "abc" becomes "3:abc" and an empty string "0:", so a reader needs no escapes and an empty field
// still has a place.
void field(std::string& out, const std::string& v) {
    out += std::to_string(v.size());
    out += ':';
    out += v;
}
bool takeField(const std::string& in, size_t& pos, std::string& v) {
    size_t colon = in.find(':', pos);
    // At least one and at most nine digits must stand before the colon, which keeps stoul from
    // throwing or overflowing.
    if (colon == std::string::npos || colon == pos || colon - pos > 9) return false;
    for (size_t i = pos; i < colon; ++i)
        if (in[i] < '0' || in[i] > '9') return false;
    size_t n = std::stoul(in.substr(pos, colon - pos));
    // Compared with the bytes left after the colon instead of adding n to a position, so a huge
    // length cannot wrap round. On failure pos and v stay unchanged.
    if (n > in.size() - colon - 1) return false;
    v = in.substr(colon + 1, n);
    pos = colon + 1 + n;
    return true;
}
}  // namespace

// Writes the marker, four flags, the start drive, the number of mounts, three fields for each
// mount and then the journal and geometry-search settings. A change in the order or number of
// fields needs the same change in decode, and a new marker if older strings are to be refused.
std::string encode(const Options& o) {
    std::string out = "torv-options-2";
    std::string flags;
    flags += o.readOnly ? 'r' : '-';
    flags += o.noLoader ? 'n' : '-';
    flags += o.help ? 'h' : '-';
    flags += o.version ? 'v' : '-';
    field(out, flags);
    field(out, o.drive);
    // Tells decode how many groups of three fields follow.
    field(out, std::to_string(o.mounts.size()));
    for (const Mount& m : o.mounts) {
        std::string head;
        // One character for the letter ('-' for none), one for the sample mark, then the partition
        // number: partition 2 on drive A gives "A-2".
        head += m.letter ? m.letter : '-';
        head += m.sample ? 's' : '-';
        head += std::to_string(m.partition);
        field(out, head);
        field(out, m.path);
        field(out, m.geometry);
    }
    field(out, o.noJournal ? "j" : "-");
    field(out, o.journalDir);
    field(out, std::to_string(o.journalLimit));
    field(out, o.findGeometry);
    return out;
}

// Reads the fields in the order encode wrote them and stops at the first that does not fit. On
// false, out may be partly filled and should not be used.
bool decode(const std::string& text, Options& out) {
    out = Options{};
    const std::string magic = "torv-options-2";
    if (text.compare(0, magic.size(), magic) != 0) return false;
    // The first field follows the marker with no separator, so the text begins "torv-options-24:";
    // the 4 is the length of the flags, and only the marker's fixed size tells the two apart.
    size_t pos = magic.size();
    std::string flags, count;
    if (!takeField(text, pos, flags) || flags.size() != 4) return false;
    out.readOnly = flags[0] == 'r';
    out.noLoader = flags[1] == 'n';
    out.help = flags[2] == 'h';
    out.version = flags[3] == 'v';
    if (!takeField(text, pos, out.drive) || !takeField(text, pos, count) || count.empty() || count.size() > 3 ||
        count.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The count was checked to be one to three digits, so stoul cannot throw and the loop runs at
    // most 999 times.
    size_t n = std::stoul(count);
    for (size_t i = 0; i < n; ++i) {
        std::string head;
        Mount m;
        // Three to five characters are the letter, the sample mark and one to three digits, the
        // same digit limit parse puts on partitions.
        if (!takeField(text, pos, head) || head.size() < 3 || head.size() > 5 || !takeField(text, pos, m.path) ||
            !takeField(text, pos, m.geometry))
            return false;
        if (head[0] != '-' && (head[0] < 'A' || head[0] > 'Z')) return false;
        if (head.find_first_not_of("0123456789", 2) != std::string::npos) return false;
        m.letter = head[0] == '-' ? 0 : head[0];
        m.sample = head[1] == 's';
        m.partition = std::stoi(head.substr(2));
        out.mounts.push_back(m);
    }
    std::string noJournal, limit;
    // Nineteen digits are at most 9999999999999999999, which is below 2^64, so stoull cannot
    // overflow.
    if (!takeField(text, pos, noJournal) || noJournal.size() != 1 || !takeField(text, pos, out.journalDir) ||
        !takeField(text, pos, limit) || limit.empty() || limit.size() > 19 ||
        limit.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out.noJournal = noJournal == "j";
    out.journalLimit = std::stoull(limit);
    if (!takeField(text, pos, out.findGeometry)) return false;
    // Left-over bytes mean the text was not written by a matching encode, so they make it invalid.
    return pos == text.size();
}

// The adjacent literals join into one string. The text is separate from the option tests in parse,
// so an option added or changed there must be changed here by hand.
std::string usage() {
    return "usage: torv [OPTIONS] [IMAGE ...] [DRIVE]\n"
           "Edits FAT12/FAT16 disk images and block devices. Each IMAGE takes the next\n"
           "free drive letter from A: (an image with an MBR partition table takes one\n"
           "letter per FAT partition, primaries first, then the logical drives of its\n"
           "extended partition); DRIVE (like b: or B) chooses the drive to start on.\n"
           "Without an IMAGE a built-in sample floppy is opened in memory.\n"
           "\n"
           "  --drive X=IMAGE[@N]  mount IMAGE, or its partition N, as drive X: (1-4 the\n"
           "                       primary slots, 5 on the logical drives in chain order)\n"
           "  --geometry LAYOUT    read the next IMAGE (or the --drive just before) with\n"
           "                       LAYOUT instead of its boot sector: 160K 180K 320K 360K\n"
           "                       720K 1200K 1440K 2880K 1232K, or the fields\n"
           "                       bps=512,spc=4,res=1,fats=2,root=512,\n"
           "                       sectors=N,fatsz=N,hidden=0 (one argument)\n"
           "  --find-geometry IMAGE  print the geometries IMAGE may have, best first\n"
           "  --read-only          open every image read-only; writes fail\n"
           "  --sample FILE        write the sample floppy to FILE (a new file) and mount it\n"
           "  --no-loader          run without the resident loader\n"
           "  --check IMAGE        report what is wrong on the volume without writing; exit\n"
           "                       status 0 clean, 1 faults found, 3 volume unreadable\n"
           "\n"
           "Every write to an image is journaled first: the old contents of the sectors\n"
           "it overwrites go to the drive's journal, so that any operation can be undone.\n"
           "  --history IMAGE[@N]  list the sessions and operations of IMAGE's journal,\n"
           "                       newest first, and whether each can be undone now\n"
           "  --undo IMAGE[@N]     undo the newest operation not yet undone\n"
           "  --undo=N IMAGE[@N]   undo every operation from the newest back to N\n"
           "  --undo=session IMAGE undo every operation of the last session that made one\n"
           "  --redo IMAGE[@N]     apply again the operation undone most recently\n"
           "  --dry-run            with --undo or --redo: show what would be restored\n"
           "  --force              with --undo or --redo: restore sectors changed since\n"
           "  --journal-dir DIR    keep the journals in DIR (default\n"
           "                       $XDG_STATE_HOME/torv/journal, ~/.local/state/torv/journal)\n"
           "  --journal-limit SIZE keep whole sessions up to SIZE per drive (default 256M)\n"
           "  --no-journal         write no journal (writes cannot be undone)\n"
           "  --help               show this text\n"
           "  --version            show the version\n"
           "\n"
           "The main menu's tools come from $XDG_CONFIG_HOME/torv/menu.conf (default\n"
           "~/.config/torv/menu.conf) when it exists; menu.conf.example beside the help\n"
           "file shows the format. Alt+Enter does what Shift+Enter does.\n"
           "\n"
           "TORV_BAD_SECTORS=A:100,A:200-210 makes those sectors fail (for testing).\n"
           "TORV_NO_MAP=1 reads image files instead of mapping them (for benchmarks).\n"
           "TORV_JOURNAL_FULL_AFTER=BYTES lets no journal grow past BYTES, and\n"
           "TORV_JOURNAL_KILL_AT=synced|applied:N kills torv inside an operation (for testing).\n";
}

}  // namespace cmdline
