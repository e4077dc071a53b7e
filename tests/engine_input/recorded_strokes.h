// Recorded pointer strokes and how each must be classified, shared by the
// gesture tests and the gesture benchmark. Points are pixels (y down) with
// times in seconds, roughly one per 60 Hz frame as a device reports them.
// Two sets: a 96-dpi desktop (a mouse) and a 400-dpi phone (a thumb); the
// last phone strokes replay desktop paths to show lengths count in inches.
#pragma once

#include <optional>
#include <vector>

#include "engine/input/gesture.h"

namespace kvx::test {

struct StrokePoint {
    double t;
    float x, y;
};

struct Expected {
    GestureKind kind;
    SwipeDirection direction;
    bool beforeRelease;   // must be recognised while the pointer is still down
};

struct RecordedStroke {
    const char* name;
    float dpi;
    std::vector<StrokePoint> points;   // the first is the press; the last the release unless held
    std::optional<Expected> expected;  // nullopt: no gesture at all
    bool released = true;              // false: the stroke is still held after its last point
};

constexpr Expected FlickUp{GestureKind::Flick, SwipeDirection::Up, true};
constexpr Expected FlickDown{GestureKind::Flick, SwipeDirection::Down, true};
constexpr Expected FlickLeft{GestureKind::Flick, SwipeDirection::Left, false};
constexpr Expected FlickRight{GestureKind::Flick, SwipeDirection::Right, false};
constexpr Expected SwipeLeft{GestureKind::Swipe, SwipeDirection::Left, true};
constexpr Expected SwipeRight{GestureKind::Swipe, SwipeDirection::Right, true};

inline const std::vector<RecordedStroke>& RecordedStrokes() {
    static const std::vector<RecordedStroke> strokes = {
        // 96 dpi: 0.2 in = 19.2 px, 1 in = 96 px, slop 3.84 px.
        {"desktop flick up", 96, {{0, 500, 400}, {.016, 500, 392}, {.033, 501, 378}, {.050, 501, 360}, {.066, 501, 352}}, FlickUp},
        {"desktop flick down", 96, {{0, 500, 300}, {.016, 499, 310}, {.033, 499, 324}, {.050, 498, 340}, {.066, 498, 346}}, FlickDown},
        {"desktop flick left", 96, {{0, 500, 400}, {.016, 490, 401}, {.033, 474, 402}, {.050, 456, 402}, {.066, 450, 402}}, FlickLeft},
        {"desktop flick right", 96, {{0, 300, 400}, {.016, 312, 399}, {.033, 330, 398}, {.050, 348, 398}, {.066, 352, 398}}, FlickRight},
        {"desktop flick up tilted 20 degrees", 96, {{0, 400, 400}, {.016, 403, 392}, {.033, 407, 381}, {.050, 410, 372}, {.066, 410, 370}}, FlickUp},
        {"desktop swipe left", 96, {{0, 600, 300}, {.016, 580, 302}, {.033, 550, 305}, {.050, 515, 306}, {.066, 480, 308}, {.083, 450, 309}, {.100, 440, 309}}, SwipeLeft},
        {"desktop swipe right", 96, {{0, 200, 300}, {.016, 222, 299}, {.033, 255, 297}, {.050, 290, 296}, {.066, 330, 296}, {.083, 345, 296}}, SwipeRight},
        {"desktop slower swipe right", 96, {{0, 100, 300}, {.05, 115, 300}, {.10, 135, 301}, {.15, 160, 302}, {.20, 185, 303}, {.25, 205, 304}, {.30, 220, 304}}, SwipeRight},
        {"desktop held flick left settles", 96, {{0, 500, 400}, {.016, 485, 400}, {.033, 470, 401}, {.050, 460, 401}, {.066, 460, 401}, {.083, 460, 401}, {.100, 460, 401}, {.116, 460, 401}},
         Expected{GestureKind::Flick, SwipeDirection::Left, true}, false},
        {"desktop rest then flick up", 96, {{0, 200, 400}, {.30, 201, 400}, {.50, 200, 401}, {.516, 200, 390}, {.533, 200, 370}, {.55, 200, 360}}, FlickUp},
        {"desktop too slow up", 96, {{0, 300, 500}, {.1, 300, 495}, {.2, 300, 490}, {.3, 300, 485}, {.4, 300, 480}, {.5, 300, 475}, {.6, 300, 470}}, std::nullopt},
        {"desktop too slow sideways drag", 96, {{0, 100, 300}, {.1, 110, 300}, {.2, 120, 300}, {.3, 130, 301}, {.4, 140, 301}, {.5, 150, 301}, {.6, 160, 302}, {.7, 170, 302}, {.8, 180, 302}, {.9, 190, 302}, {1.0, 200, 302}}, std::nullopt},
        {"desktop too short", 96, {{0, 300, 300}, {.016, 300, 295}, {.033, 300, 290}, {.050, 300, 288}}, std::nullopt},
        {"desktop diagonal 45 degrees", 96, {{0, 300, 300}, {.016, 310, 290}, {.033, 322, 278}, {.050, 336, 264}, {.066, 340, 260}}, std::nullopt},
        {"desktop long diagonal sweep", 96, {{0, 600, 300}, {.016, 580, 314}, {.033, 550, 335}, {.050, 515, 360}, {.066, 480, 384}, {.083, 450, 405}, {.100, 440, 412}}, std::nullopt},
        {"desktop tap", 96, {{0, 200, 200}, {.08, 201, 200}}, std::nullopt},
        {"desktop long hold", 96, {{0, 200, 200}, {.5, 201, 201}, {1.0, 200, 201}, {1.5, 200, 200}}, std::nullopt},
        {"desktop hold still, never released", 96, {{0, 200, 200}, {.5, 201, 200}, {1.0, 201, 201}}, std::nullopt, false},

        // 400 dpi: 0.2 in = 80 px, 1 in = 400 px, slop 16 px.
        {"phone flick up", 400, {{0, 540, 1600}, {.016, 540, 1570}, {.033, 542, 1515}, {.050, 543, 1460}, {.066, 543, 1430}}, FlickUp},
        {"phone flick down", 400, {{0, 540, 800}, {.016, 538, 840}, {.033, 536, 900}, {.050, 535, 960}, {.066, 535, 975}}, FlickDown},
        {"phone flick left", 400, {{0, 700, 1200}, {.016, 670, 1198}, {.033, 610, 1196}, {.050, 540, 1195}, {.066, 520, 1195}}, FlickLeft},
        {"phone flick right", 400, {{0, 300, 1200}, {.016, 330, 1201}, {.033, 390, 1203}, {.050, 460, 1204}, {.066, 480, 1204}}, FlickRight},
        {"phone swipe right", 400, {{0, 100, 1000}, {.016, 180, 1005}, {.033, 290, 1010}, {.050, 400, 1015}, {.066, 510, 1018}, {.083, 560, 1020}}, SwipeRight},
        {"phone swipe left", 400, {{0, 950, 1000}, {.016, 880, 996}, {.033, 770, 990}, {.050, 660, 985}, {.066, 540, 982}, {.083, 500, 981}}, SwipeLeft},
        {"phone too slow down", 400, {{0, 500, 800}, {.1, 500, 825}, {.2, 501, 850}, {.3, 501, 875}, {.4, 502, 900}, {.5, 502, 925}, {.6, 502, 950}, {.7, 503, 975}, {.8, 503, 1000}}, std::nullopt},
        {"phone too short", 400, {{0, 500, 800}, {.016, 500, 780}, {.033, 501, 755}, {.050, 501, 740}}, std::nullopt},
        {"phone diagonal 45 degrees", 400, {{0, 300, 1300}, {.016, 330, 1270}, {.033, 380, 1220}, {.050, 440, 1160}, {.066, 460, 1140}}, std::nullopt},
        {"phone tap with thumb jitter", 400, {{0, 500, 900}, {.033, 506, 904}, {.066, 509, 902}, {.1, 508, 901}}, std::nullopt},
        {"phone rest with thumb jitter then flick down", 400, {{0, 500, 900}, {.2, 508, 905}, {.4, 503, 911}, {.5, 506, 908}, {.516, 506, 950}, {.533, 505, 1010}, {.55, 505, 1040}}, FlickDown},
        {"phone long hold with jitter", 400, {{0, 500, 900}, {.3, 508, 896}, {.6, 495, 905}, {.9, 503, 910}, {1.2, 500, 900}}, std::nullopt},
        {"phone replay of the desktop flick up is too short", 400, {{0, 500, 400}, {.016, 500, 392}, {.033, 501, 378}, {.050, 501, 360}, {.066, 501, 352}}, std::nullopt},
        {"phone replay of the desktop swipe left is a flick", 400, {{0, 600, 300}, {.016, 580, 302}, {.033, 550, 305}, {.050, 515, 306}, {.066, 480, 308}, {.083, 450, 309}, {.100, 440, 309}}, FlickLeft},
    };
    return strokes;
}

struct Classified {
    std::vector<Gesture> gestures;
    bool beforeRelease = false;   // the first gesture came before the release (or with no release)
};

// Plays a stroke into a recogniser as the input module does: each point is
// one frame's sample followed by that frame's Update.
inline Classified Classify(GestureRecognizer& r, const RecordedStroke& s, int pointerId = 1) {
    Classified out;
    r.ClearOutput();
    r.SetDpi(s.dpi);
    const size_t n = s.points.size();
    for (size_t i = 0; i < n; ++i) {
        const StrokePoint& p = s.points[i];
        const bool last = i + 1 == n;
        if (i == 0) r.Down(pointerId, {p.x, p.y}, p.t);
        else if (last && s.released) {
            if (!r.Output().empty()) out.beforeRelease = true;
            r.Up(pointerId, {p.x, p.y}, p.t);
        } else r.Move(pointerId, {p.x, p.y}, p.t);
        if (!(last && s.released)) r.Update(p.t);
    }
    if (!s.released) {
        out.beforeRelease = !r.Output().empty();
        r.Cancel(pointerId);
    }
    out.gestures.assign(r.Output().begin(), r.Output().end());
    r.ClearOutput();
    return out;
}

} // namespace kvx::test
