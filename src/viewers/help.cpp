// The help viewer: a window over the current screen showing one topic of the
// help file "torv.hlp", with Up and Down stepping through its topics.
//
// The file is plain code page 932 text with CR LF line ends. A line that
// begins with '#' starts a topic and names it; the lines after it, up to the
// next '#' line, are the topic's page.
#include "viewers/help.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "screen/keys.h"
#include "screen/resize.h"
#include "screen/screen.h"
#include "screen/sjis.h"
#include "screen/window.h"

namespace viewers {

namespace {

using namespace screen;

constexpr int kMaxTopics = 50;
constexpr int kPageLines = 16;
constexpr int kLineBytes = 60;
constexpr int kReadPiece = 80;  // lines are read in pieces of at most 79 bytes

// Window geometry (design area): the saved rectangle, the frame and the text.
constexpr int kLeft = 8, kRight = 71, kTop = 3, kBottom = 21;
constexpr int kFrameLeft = 9, kFrameRight = 70, kTextColumn = 10;
constexpr int kFirstTextRow = 4, kFooterRow = 20;

std::string helpPath;
bool helpPathSettled = false;

bool isDrivePath(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// directory + separator (unless it ends with one) + "torv.hlp". Paths on a
// mounted drive take DOS's '\', host paths '/'.
std::string inDirectory(std::string directory) {
    if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') {
        directory += isDrivePath(directory) ? '\\' : '/';
    }
    return directory + "torv.hlp";
}

plat::File* openHelpFile() {
    if (helpPathSettled) return helpPath.empty() ? nullptr : plat::fileOpen(helpPath.c_str(), "rb");
    helpPathSettled = true;
    std::vector<std::string> candidates;
    if (const char* dir = plat::getEnv("TORV")) candidates.push_back(inDirectory(dir));
    const char* exeDir = plat::programDirectory();
    if (exeDir != nullptr && exeDir[0] != 0) candidates.push_back(inDirectory(exeDir));
    candidates.push_back(inDirectory(cp932::fromUtf8(TORV_DATADIR)));
    for (const std::string& path : candidates) {
        helpPath = path;
        if (plat::File* f = plat::fileOpen(path.c_str(), "rb")) return f;
    }
    return nullptr;
}

bool sameIgnoringCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
        if (x == 0) return true;
    }
    return true;
}

// Writes n right-aligned so that its last digit stands in column end.
void putNumber(int end, int y, int n, uint8_t attr) {
    std::string digits = std::to_string(n);
    putText(originX + end - static_cast<int>(digits.size()) + 1, originY + y, digits.c_str(), attr);
}

void drawWindow() {
    const int x0 = originX, y0 = originY;
    const int inner = kFrameRight - kFrameLeft - 1;  // 60
    fillCells(x0 + kFrameLeft, y0 + kTop, frameTopLeft, colHelpFrame, 1);
    fillCells(x0 + kFrameLeft + 1, y0 + kTop, frameHorizontal, colHelpFrame, inner);
    fillCells(x0 + kFrameRight, y0 + kTop, frameTopRight, colHelpFrame, 1);
    putText(x0 + 12, y0 + kTop, " HELP ", colHelpText);
    putText(x0 + 60, y0 + kTop, "[  /  ]", colHelpText);
    for (int y = kFirstTextRow; y < kFirstTextRow + kPageLines; ++y) {
        fillCells(x0 + kLeft, y0 + y, ' ', colNormal, 1);
        fillCells(x0 + kFrameLeft, y0 + y, frameVertical, colHelpFrame, 1);
        fillCells(x0 + kTextColumn, y0 + y, ' ', colHelpText, kLineBytes);
        fillCells(x0 + kFrameRight, y0 + y, frameVertical, colHelpFrame, 1);
    }
    fillCells(x0 + kFrameLeft, y0 + kFooterRow, frameBottomLeft, colHelpFrame, 1);
    fillCells(x0 + kFrameLeft + 1, y0 + kFooterRow, frameHorizontal, colHelpFrame, inner);
    fillCells(x0 + kFrameRight, y0 + kFooterRow, frameBottomRight, colHelpFrame, 1);
    putText(x0 + 60, y0 + kFooterRow, SJ("<↑/↓>"), colHelpText);
    for (int y = kFirstTextRow; y <= kBottom; ++y) setAttrRun(x0 + kRight, y0 + y, colShadow, 1);
    setAttrRun(x0 + kTextColumn, y0 + kBottom, colShadow, kRight - kTextColumn);
}

// Scans the whole file for topic lines: the offsets just after each of the
// first 50, and which one the topic names (the last match; the first topic
// when none matches).
void findTopics(plat::File* f, const char* topic, std::vector<long>& offsets, int& current) {
    plat::fileSeek(f, 0, 0);
    const size_t nameLength = std::strlen(topic);
    current = 0;
    char line[kReadPiece];
    while (static_cast<int>(offsets.size()) < kMaxTopics && plat::fileGets(line, kReadPiece, f) != nullptr) {
        if (line[0] != '#') continue;
        if (sameIgnoringCase(line + 1, topic, nameLength)) current = static_cast<int>(offsets.size());
        offsets.push_back(plat::fileTell(f));
    }
}

void drawPage(plat::File* f, const std::vector<long>& offsets, int current) {
    const int x0 = originX, y0 = originY;
    for (int y = kFirstTextRow; y < kFirstTextRow + kPageLines; ++y) {
        fillCells(x0 + kTextColumn, y0 + y, ' ', colHelpText, kLineBytes);
    }
    fillCells(x0 + 61, y0 + kTop, ' ', colHelpText, 2);
    putNumber(62, kTop, offsets.empty() ? 0 : current + 1, colHelpText);
    if (offsets.empty()) return;  // a file without topics shows an empty page
    plat::fileSeek(f, offsets[static_cast<size_t>(current)], 0);
    char line[kReadPiece];
    for (int y = kFirstTextRow; y < kFirstTextRow + kPageLines; ++y) {
        if (plat::fileGets(line, kReadPiece, f) == nullptr || line[0] == '#') break;
        line[kLineBytes] = 0;
        if (char* cr = std::strchr(line, '\r')) *cr = 0;
        putText(x0 + kTextColumn, y0 + y, line, colHelpText);
    }
}

}  // namespace

const std::string& helpFilePath() { return helpPath; }

void forgetHelpFile() {
    helpPath.clear();
    helpPathSettled = false;
}

void showHelp(const char* topic) {
    plat::File* f = openHelpFile();
    if (f == nullptr) return;
    struct Closer {
        plat::File* f;
        ~Closer() { plat::fileClose(f); }
    } closer{f};

    int x0 = originX, y0 = originY;
    std::vector<uint8_t> saved(savedRectSize(x0 + kLeft, y0 + kTop, x0 + kRight, y0 + kBottom) + 1);
    saveRect(x0 + kLeft, y0 + kTop, x0 + kRight, y0 + kBottom, saved.data());
    drawWindow();

    std::vector<long> offsets;
    int current = 0;
    findTopics(f, topic, offsets, current);
    putNumber(65, kTop, static_cast<int>(offsets.size()), colHelpText);
    // At a new size: the window over the screen drawn again, on its page.
    RedrawOnResize reopen([&] {
        x0 = originX;
        y0 = originY;
        saveRect(x0 + kLeft, y0 + kTop, x0 + kRight, y0 + kBottom, saved.data());
        drawWindow();
        putNumber(65, kTop, static_cast<int>(offsets.size()), colHelpText);
        drawPage(f, offsets, current);
    });

    for (;;) {
        drawPage(f, offsets, current);
        refreshRows(y0 + kTop, y0 + kFooterRow);
        uint8_t ch = 0;
        if (readKey(ch, false) != codeKey) break;
        if (ch == keyUp) {
            if (current > 0) --current;
        } else if (ch == keyDown) {
            if (current + 1 < static_cast<int>(offsets.size())) ++current;
        } else {
            break;
        }
    }

    restoreRect(saved.data());
    refreshRows(y0 + kTop, y0 + kBottom);
}

}  // namespace viewers
