#include "desktop/accessible_name.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace vask {

namespace {

// How far a label may stand from its control, and how much edges may overlap
// and still count as beside (twips; 15 twips a pixel).
constexpr int kRowGap = 600;
constexpr int kAboveGap = 240;
constexpr int kSlack = 60;

struct Box {
    int left, top, right, bottom;
    explicit Box(const Geometry& g)
        : left(g.left), top(g.top), right(g.left + g.width), bottom(g.top + g.height) {}
};

// On the same row: the two overlap by at least half of the lower one's height.
bool same_row(const Box& a, const Box& b) {
    int overlap = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return overlap > 0 && 2 * overlap >= std::min(a.bottom - a.top, b.bottom - b.top);
}

bool overlaps_columns(const Box& a, const Box& b) {
    return std::min(a.right, b.right) > std::max(a.left, b.left);
}

enum class Side { Left, Right, Above };

// The distance from the label to the box on that side, or -1 when it does not stand there.
int distance(const Box& label, const Box& box, Side side) {
    switch (side) {
        case Side::Left:
            if (!same_row(label, box) || label.right > box.left + kSlack) return -1;
            return box.left - label.right <= kRowGap ? std::max(box.left - label.right, 0) : -1;
        case Side::Right:
            if (!same_row(label, box) || label.left < box.right - kSlack) return -1;
            return label.left - box.right <= kRowGap ? std::max(label.left - box.right, 0) : -1;
        case Side::Above:
            if (!overlaps_columns(label, box) || label.bottom > box.top + kSlack) return -1;
            return box.top - label.bottom <= kAboveGap ? std::max(box.top - label.bottom, 0) : -1;
    }
    return -1;
}

std::vector<const Control*> siblings_of_kind(const Control& control, bool labels) {
    std::vector<const Control*> out;
    if (!control.parent()) return out;
    for (const Control* sibling : control.parent()->children()) {
        bool is_label = sibling->kind() == ControlKind::Label && !sibling->caption().empty();
        if (labels ? is_label : is_labelled_kind(sibling->kind())) out.push_back(sibling);
    }
    return out;
}

// A label beside a control on its row: the side (0 left, 1 right) and the
// gap, as one rank where a smaller one is the better claim; -1 when it does
// not stand there.
long row_claim(const Control& label, const Control& control) {
    const Box l(label.geometry()), c(control.geometry());
    int left = distance(l, c, Side::Left);
    if (left >= 0) return 2L * left;
    int right = distance(l, c, Side::Right);
    return right >= 0 ? 2L * right + 1 : -1;
}

// The control that a label names on its row: the one it stands nearest to
// (the left one when two are as near), or null.
const Control* row_owner(const Control& label, const std::vector<const Control*>& controls) {
    const Control* owner = nullptr;
    long best = std::numeric_limits<long>::max();
    for (const Control* control : controls) {
        long claim = row_claim(label, *control);
        if (claim >= 0 && claim < best) {
            owner = control;
            best = claim;
        }
    }
    return owner;
}

}  // namespace

bool is_labelled_kind(ControlKind kind) {
    return kind == ControlKind::TextBox || kind == ControlKind::ComboBox || kind == ControlKind::ListBox;
}

const Label* label_of(const Control& control) {
    // A label names one control: of those it stands beside on a row, the
    // nearest; a label above names the control below it only when it names
    // none on its row.
    const std::vector<const Control*> labels = siblings_of_kind(control, true);
    const std::vector<const Control*> controls = siblings_of_kind(control, false);
    const Control* best = nullptr;
    long best_claim = std::numeric_limits<long>::max();
    for (const Control* label : labels) {
        long claim = row_claim(*label, control);
        if (claim >= 0 && claim < best_claim && row_owner(*label, controls) == &control) {
            best = label;
            best_claim = claim;
        }
    }
    if (!best) {
        const Box box(control.geometry());
        int best_gap = std::numeric_limits<int>::max();
        for (const Control* label : labels) {
            int gap = distance(Box(label->geometry()), box, Side::Above);
            if (gap >= 0 && gap < best_gap && !row_owner(*label, controls)) {
                best = label;
                best_gap = gap;
            }
        }
    }
    return static_cast<const Label*>(best);
}

std::string name_from_caption(const std::string& caption) {
    size_t end = caption.size();
    while (end > 0 && (caption[end - 1] == ':' || std::isspace(static_cast<unsigned char>(caption[end - 1]))))
        --end;
    size_t start = 0;
    while (start < end && std::isspace(static_cast<unsigned char>(caption[start]))) ++start;
    return caption.substr(start, end - start);
}

std::string name_from_control_name(const std::string& name) {
    auto lower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    auto upper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t start = 0;
    while (start < name.size() && lower(name[start])) ++start;  // page and kind prefixes
    if (start == name.size() || !upper(name[start])) return name;
    std::string words;
    for (size_t i = start; i < name.size(); ++i) {
        char c = name[i];
        if (i > start) {
            char before = name[i - 1];
            bool next_lower = i + 1 < name.size() && lower(name[i + 1]);
            if ((upper(c) && (lower(before) || digit(before) || (upper(before) && next_lower))) ||
                (digit(c) && !digit(before)))
                words += ' ';
        }
        words += c;
    }
    return words;
}

std::string accessible_name_of(const Control& control) {
    if (!control.accessible_name.empty()) return control.accessible_name;
    if (const Label* label = label_of(control)) {
        std::string name = name_from_caption(label->caption());
        if (!name.empty()) return name;
    }
    return name_from_control_name(control.name());
}

}  // namespace vask
