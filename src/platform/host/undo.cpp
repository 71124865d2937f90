/*
 * Lists, undoes and redoes the journalled operations of one disk image. A run mounts the image,
 * loads its journal and checks that the two belong together, then replays the finished undo and
 * redo records to learn which edits stand. For an undo or redo it picks the target operations and
 * works out the bytes each sector gets back, and writes them only once every target has passed.
 * Each restore is itself made as an operation that carries the number of its target, which is how
 * a later run finds out about it.
 */
#include "platform/host/undo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <vector>

#include "platform/host/drives.h"
#include "platform/host/journal.h"

namespace hostundo {
namespace {

using hostjournal::Contents;
using hostjournal::OperationRecord;

constexpr int kDrive = 0;

std::string when(uint64_t t) {
    time_t tt = static_cast<time_t>(t);
    struct tm tmv {};
    localtime_r(&tt, &tmv);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
    return buf;
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// What the journal says of each operation now.
struct State {
    bool undone = false;     // an edit (or the target of a redo) undone
    // Keeps its value after a redo clears undone, so it means something only while undone is true.
    uint64_t undoneBy = 0;   // the undo operation that did it
    bool redone = false;     // an undo operation whose target was applied again
};

// Owns the descriptor and closes it at the end, so hand it on by reference: a copy would close the
// same descriptor again. Pointers to its operations are held in targets and plans, so the list
// must not change once it is loaded.
struct Journal {
    int fd = -1;
    std::string path;
    Contents c;
    std::map<uint64_t, size_t> index;  // number -> operations index
    std::map<uint64_t, State> state;
    ~Journal() {
        if (fd >= 0) ::close(fd);
    }
    // Null when the journal has no operation of that number; callers test for it, since a record's
    // target may be such a number.
    const OperationRecord* op(uint64_t n) const {
        auto it = index.find(n);
        return it == index.end() ? nullptr : &c.operations[it->second];
    }
};

// Undo and redo operations count once their end record is there (all their
// writes applied); one cut short counts as not made, and may be made again.
void work(Journal& j) {
    // The index is filled completely first because the redo case below looks its target up through
    // op().
    for (size_t i = 0; i < j.c.operations.size(); ++i) j.index[j.c.operations[i].number] = i;
    // Records are replayed in journal order, so the latest one decides. With edit 5, undo 6 of 5
    // and redo 7 of 6, edit 5 is first undone by 6, then stands again, and 6 is marked redone.
    for (const OperationRecord& o : j.c.operations) {
        if (!o.ended || o.kind == hostjournal::kEdit) continue;
        if (o.kind == hostjournal::kUndo) {
            State& s = j.state[o.target];
            s.undone = true;
            s.undoneBy = o.number;
        } else if (const OperationRecord* u = j.op(o.target)) {
            // A redo names the undo it takes back, not the edit, so the edit is reached through
            // the undo's own target.
            j.state[u->target].undone = false;
            j.state[u->number].redone = true;
        }
    }
}

// The sectors an operation wrote: the bytes each had before it (its first
// write's old bytes) and every state the operation left it in.
struct Sector {
    std::vector<uint8_t> before;
    std::set<uint64_t> written;
    uint64_t last = 0;  // the hash of what it wrote last
};

// Reads the old bytes of each write from the journal and sorts them by sector. A write that cannot
// be read ends it with out half filled, so out is of use only on true.
bool sectorsOf(const Journal& j, const OperationRecord& o, uint32_t bps, std::map<uint32_t, Sector>& out,
               std::string& err) {
    std::vector<uint8_t> old;
    for (const hostjournal::WriteRecord& w : o.writes) {
        if (!hostjournal::readOld(j.fd, w, bps, old)) {
            err = "cannot read the journal " + j.path;
            return false;
        }
        for (uint32_t i = 0; i < w.count; ++i) {
            Sector& s = out[w.first + i];
            // An empty set marks the operation's first write to this sector. Old bytes of a later
            // write are the operation's own intermediate state and must not replace these. Sector
            // i of a write has its slice at i * bps: with 512-byte sectors, i = 2 takes bytes 1024
            // to 1535.
            if (s.written.empty())
                s.before.assign(old.begin() + static_cast<long>(i) * bps, old.begin() + static_cast<long>(i + 1) * bps);
            // All states are kept, not just the final one, so that a sector left at an earlier
            // write of the same operation is still recognised as its work.
            s.written.insert(w.newHashes[i]);
            s.last = w.newHashes[i];
        }
    }
    return true;
}

struct Plan {
    const OperationRecord* op = nullptr;
    // Ordered by sector number, which lets runs() and the write loop join neighbouring sectors.
    std::map<uint32_t, std::vector<uint8_t>> restore;  // sector -> bytes to write
    uint32_t left = 0;     // sectors that still held their old bytes
    uint32_t forced = 0;   // sectors changed since, restored under --force
};

// Works out what undoing o writes, over what the plans before it write.
// False (reason in err) when a sector holds something else than o left
// there or found, unless force.
bool plan(const Journal& j, const OperationRecord& o, uint32_t bps, bool force,
          std::map<uint32_t, std::vector<uint8_t>>& planned, Plan& p, std::string& err) {
    p.op = &o;
    std::map<uint32_t, Sector> sectors;
    if (!sectorsOf(j, o, bps, sectors, err)) return false;
    std::vector<uint8_t> now(bps);
    for (auto& [number, s] : sectors) {
        auto it = planned.find(number);
        // Targets come newest first, so an older one must be judged by what the newer plans will
        // leave, not by the disk. If operation 5 changed a sector from A to B and 8 from B to C,
        // the disk holds C; the plan for 8 restores B, and the plan for 5 then finds its own B and
        // restores A.
        if (it != planned.end()) {
            now = it->second;
        } else if (hostdrives::readSectors(kDrive, number, 1, now.data()) != 0) {
            err = "cannot read sector " + std::to_string(number) + " (" + hex(number) + ") of the image";
            return false;
        }
        // Nothing to write here, and planned needs no entry: the disk or an earlier plan already
        // gives these bytes.
        if (now == s.before) {
            ++p.left;
            continue;
        }
        // The journal keeps only hashes of the new bytes, so the current contents are compared by
        // hash. Under force a foreign sector is counted and then restored like the others.
        if (!s.written.count(hostjournal::sectorHash(now.data(), bps))) {
            if (!force) {
                err = "sector " + std::to_string(number) + " (" + hex(number) + ") was changed since operation " +
                      std::to_string(o.number) + " (" + o.label + ") wrote it; nothing written (--force restores it)";
                return false;
            }
            ++p.forced;
        }
        p.restore[number] = s.before;
        planned[number] = s.before;
    }
    return true;
}

// Whether every sector the operation wrote still holds what it wrote last.
bool stillHolds(const Journal& j, const OperationRecord& o, uint32_t bps) {
    // Later writes overwrite earlier entries, so each sector is read once and compared with its
    // final state. Unlike in plan(), an intermediate state does not count, and a sector that
    // cannot be read counts as changed.
    std::map<uint32_t, uint64_t> last;
    for (const hostjournal::WriteRecord& w : o.writes)
        for (uint32_t i = 0; i < w.count; ++i) last[w.first + i] = w.newHashes[i];
    std::vector<uint8_t> now(bps);
    for (const auto& [number, hash] : last)
        if (hostdrives::readSectors(kDrive, number, 1, now.data()) != 0 ||
            hostjournal::sectorHash(now.data(), bps) != hash)
            return false;
    (void)j;
    return true;
}

// Sectors 100, 101, 102 and 112 give " 0x64-0x66 0x70". Each run starts with a space, which the
// caller cuts off; an empty map gives an empty text.
std::string runs(const std::map<uint32_t, std::vector<uint8_t>>& sectors) {
    std::string out;
    auto it = sectors.begin();
    int shown = 0;
    while (it != sectors.end()) {
        uint32_t first = it->first, last = first;
        for (++it; it != sectors.end() && it->first == last + 1; ++it) last = it->first;
        // Tested after a ninth run has been found, so exactly eight runs are shown without the
        // dots.
        if (shown++ == 8) {
            out += " ...";
            break;
        }
        out += " " + hex(first);
        if (last != first) out += "-" + hex(last);
    }
    return out;
}

// Newest session first, and newest operation first within it. Each edit that stands has its
// sectors read from the mounted image, so the drive must still be mounted.
int history(const Journal& j, uint32_t bps, std::string& out) {
    for (size_t si = j.c.sessions.size(); si-- > 0;) {
        const hostjournal::SessionInfo& s = j.c.sessions[si];
        std::vector<const OperationRecord*> ops;
        for (const OperationRecord& o : j.c.operations)
            if (o.session == si) ops.push_back(&o);
        if (ops.empty()) continue;  // a session that wrote nothing
        out += "session " + when(s.time) + "  torv " + s.version + "  writable  " + s.path + "\n";
        for (size_t k = ops.size(); k-- > 0;) {
            const OperationRecord& o = *ops[k];
            std::string status;
            if (o.kind != hostjournal::kEdit) {
                status = o.ended ? (o.kind == hostjournal::kUndo ? "undo" : "redo") : "cut short";
            } else {
                auto st = j.state.find(o.number);
                // An edit partly overwritten by a later one shows as "changed" until the later one
                // is undone, since only the sectors' present contents are compared.
                if (st != j.state.end() && st->second.undone) status = "undone";
                else status = stillHolds(j, o, bps) ? "can undo" : "changed";
            }
            char line[96];
            std::snprintf(line, sizeof line, "%6llu  %s  %-9s %6u sectors  ", static_cast<unsigned long long>(o.number),
                          when(o.time).c_str(), status.c_str(), o.sectorsWritten());
            // The label is added outside the fixed buffer, so its length cannot cut the line
            // short.
            out += line + o.label + "\n";
        }
    }
    return 0;
}

}  // namespace

// The options must name at least one image, since the first mount is taken without a test.
int run(const cmdline::Options& options, std::string& out, std::string& err) {
    using cmdline::Action;
    const cmdline::Mount& m = options.mounts.front();
    // Listing and dry runs mount the image read-only.
    const bool writes = options.action != Action::kHistory && !options.dryRun;
    hostdrives::MountRequest r;
    r.path = m.path;
    r.drive = kDrive;
    r.partition = m.partition;
    r.readOnly = !writes;
    std::string why, notice;
    hostdrives::unmountAll();
    if (!hostdrives::mountImage(r, &why, &notice)) {
        err += "torv: " + why + "\n";
        return 1;
    }
    // Unmounts on every return from here on. The journal is declared later and so destroyed
    // earlier: its descriptor is closed before the drive goes.
    struct Unmount {
        ~Unmount() { hostdrives::unmountAll(); }
    } unmount;
    hostdrives::DriveInfo info;
    hostdrives::driveInfo(kDrive, info);
    // A drive without a journal is refused even if writable, because the undo has to be recorded
    // too.
    if (writes && (!info.writable || info.journal.empty())) {
        err += "torv: " + (notice.empty() ? m.path + " cannot be written" : notice) + "\n";
        return 1;
    }
    const uint32_t bps = info.sectorSize;

    Journal j;
    if (!info.journal.empty()) {
        j.path = info.journal;
    } else {
        std::string dir = hostjournal::directory(false, &why);
        if (dir.empty()) {
            err += "torv: " + why + "\n";
            return 1;
        }
        j.path = dir + "/" + hostjournal::fileName(info.realPath, info.offset);
    }
    // The journal is read once, through a descriptor of its own. Operations made further down are
    // not added to j, which keeps the pointers into it valid.
    j.fd = ::open(j.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (j.fd < 0 || !hostjournal::load(j.fd, j.c, &why)) {
        err += "torv: no journal of " + m.path + " (" + j.path + ")\n";
        return 1;
    }
    // Sector numbers mean something only for the same image, volume offset and sector size; with
    // any of them different, old bytes would land in the wrong place.
    for (const hostjournal::SessionInfo& s : j.c.sessions) {
        if (s.path != info.realPath || s.offset != info.offset || s.sectorSize != bps) {
            err += "torv: the journal " + j.path + " is not of " + info.realPath + " at offset " +
                   std::to_string(info.offset) + " (it names " + s.path + " at offset " + std::to_string(s.offset) +
                   "): refused\n";
            return 1;
        }
    }
    // Only the latest session's size has to match; earlier sessions may have recorded another.
    if (!j.c.sessions.empty() && j.c.sessions.back().imageSize != info.imageSize) {
        err += "torv: " + info.realPath + " is no longer the size its journal recorded: refused\n";
        return 1;
    }
    work(j);
    // A damaged journal still gets its readable part listed, though the exit status is 1. Undo and
    // redo stop at damage before choosing a target.
    if (options.action == Action::kHistory) {
        history(j, bps, out);
        if (j.c.damaged) {
            err += "torv: the journal " + j.path + " is damaged at offset " + std::to_string(j.c.damageOffset) +
                   ": nothing from there on is shown or trusted\n";
            return 1;
        }
        return 0;
    }
    if (j.c.damaged) {
        err += "torv: the journal " + j.path + " is damaged at offset " + std::to_string(j.c.damageOffset) +
               ": refused\n";
        return 1;
    }

    // The operations to undo (newest first), or the undo to take back.
    std::vector<const OperationRecord*> targets;
    uint8_t kind = hostjournal::kUndo;
    // An edit without a state entry was never undone. The end record is not asked for, so an edit
    // cut short can be undone as well.
    auto doneEdit = [&](const OperationRecord& o) {
        auto st = j.state.find(o.number);
        return o.kind == hostjournal::kEdit && (st == j.state.end() || !st->second.undone);
    };
    const auto& ops = j.c.operations;
    // Redo undoes the undo: the target is the undo operation itself, whose old bytes are what the
    // edit had written. The newest finished undo is taken that was not redone and is still the one
    // keeping its edit undone.
    if (options.action == Action::kRedo) {
        kind = hostjournal::kRedo;
        for (size_t i = ops.size(); i-- > 0;) {
            const OperationRecord& o = ops[i];
            if (o.kind != hostjournal::kUndo || !o.ended || j.state[o.number].redone) continue;
            const State& t = j.state[o.target];
            if (t.undone && t.undoneBy == o.number) {
                targets.push_back(&o);
                break;
            }
        }
        if (targets.empty()) {
            err += "torv: nothing to redo in the journal of " + m.path + "\n";
            return 1;
        }
    } else if (options.undoTarget == "session") {
        // Picks the session of the newest edit, undone or not. Once all edits of that session are
        // undone, the answer is "nothing to undo"; it does not move on to an older session.
        size_t session = SIZE_MAX;
        for (size_t i = ops.size(); i-- > 0 && session == SIZE_MAX;)
            if (ops[i].kind == hostjournal::kEdit) session = ops[i].session;
        for (size_t i = ops.size(); i-- > 0;)
            if (ops[i].session == session && doneEdit(ops[i])) targets.push_back(&ops[i]);
    } else if (!options.undoTarget.empty()) {
        const uint64_t n = std::stoull(options.undoTarget);
        const OperationRecord* o = j.op(n);
        if (!o || o->kind != hostjournal::kEdit) {
            err += "torv: operation " + options.undoTarget + " is not an editing operation in the journal of " +
                   m.path + "\n";
            return 1;
        }
        // Later edits that stand are undone too, as they may lie over the same sectors. With edits
        // 5, 6 and 9, of which 6 is already undone, asking for 5 gives 9, then 5.
        for (size_t i = ops.size(); i-- > 0;)
            if (ops[i].number >= n && doneEdit(ops[i])) targets.push_back(&ops[i]);
    } else {
        for (size_t i = ops.size(); i-- > 0 && targets.empty();)
            if (doneEdit(ops[i])) targets.push_back(&ops[i]);
    }
    if (targets.empty()) {
        err += "torv: nothing to undo in the journal of " + m.path + "\n";
        return 1;
    }

    // Every sector is checked before anything is written.
    std::map<uint32_t, std::vector<uint8_t>> planned;
    std::vector<Plan> plans(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        if (!plan(j, *targets[i], bps, options.force, planned, plans[i], why)) {
            err += "torv: " + why + "\n";
            return 1;
        }
    }
    // For a redo the message names the edit, not the undo being taken back: if undo 6 had target
    // 5, it reads "redo of 5" with the label of 5.
    auto name = [&](const Plan& p) {
        uint64_t n = kind == hostjournal::kRedo ? p.op->target : p.op->number;
        const OperationRecord* named = j.op(n);
        return std::string(kind == hostjournal::kRedo ? "redo of " : "undo of ") + std::to_string(n) + " (" +
               (named ? named->label : std::string("?")) + ")";
    };
    // Each plan is written as an operation of its own, newest first. If one fails, those before it
    // stay done.
    for (const Plan& p : plans) {
        std::string line = options.dryRun ? "would " : "";
        line += name(p) + ": " + std::to_string(p.restore.size()) + " sectors restored";
        if (!p.restore.empty()) line += " (" + runs(p.restore).substr(1) + ")";
        if (p.left) line += ", " + std::to_string(p.left) + " held their old bytes";
        if (p.forced) line += ", " + std::to_string(p.forced) + " changed since (forced)";
        if (options.dryRun) {
            out += line + "\n";
            continue;
        }
        // The number passed is that of the undo for a redo, and of the edit for an undo, as work()
        // expects when it replays the journal.
        hostdrives::beginOperation(name(p), kind, p.op->number);
        bool ok = true;
        for (auto it = p.restore.begin(); ok && it != p.restore.end();) {
            uint32_t first = it->first, count = 0;
            std::vector<uint8_t> bytes;
            // Neighbouring sectors go out in one write of at most 2048, which also keeps count
            // within 16 bits. A run of 5000 sectors becomes writes of 2048, 2048 and 904.
            while (it != p.restore.end() && it->first == first + count && count < 2048) {
                bytes.insert(bytes.end(), it->second.begin(), it->second.end());
                ++count;
                ++it;
            }
            ok = hostdrives::writeSectors(kDrive, first, static_cast<uint16_t>(count), bytes.data()) == 0;
        }
        // endOperation stands first so that it is called even after a failed write; the other way
        // round, && would skip it and leave the operation open.
        ok = hostdrives::endOperation() && ok;
        if (!ok) {
            err += "torv: " + name(p) + " could not be written (the journal or the image refused it)\n";
            return 1;
        }
        hostdrives::diskReset();
        out += line + "\n";
    }
    return 0;
}

}  // namespace hostundo
