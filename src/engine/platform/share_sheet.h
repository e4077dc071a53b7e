// IShareSheet: the platform's share sheet. The game hands it a picture and a
// short text; the player picks where they go. The outcome comes back through
// the completion, from Poll on the main thread (the world calls Poll before
// every frame's logic), never inside Share.
//
// One share at a time: IsReady() is false while one is on its way, and a
// Share then fails at once (delivered from the next Poll) without touching
// the one in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvx {

// A picture, 8-bit RGBA, rows from the top; the card is 700 x 700.
struct ShareRequest {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;   // width * height * 4 bytes
    std::string text;            // UTF-8
};

struct ShareResult {
    enum class Outcome { Shared = 0, Failed = 1 };
    Outcome outcome = Outcome::Failed;
    std::string activity;    // where it went ("Pictures" on the desktop); empty when failed
    std::string imagePath;   // the written picture, when shared
    std::string textPath;    // the written text, when shared
    std::string reason;      // why not, when failed
    bool Shared() const { return outcome == Outcome::Shared; }
};

class IShareSheet {
public:
    using Completion = std::function<void(const ShareResult&)>;

    virtual ~IShareSheet() = default;

    virtual bool IsReady() const = 0;                                   // no share in progress
    virtual void Share(ShareRequest request, Completion done) = 0;      // takes the pixels
    virtual void Poll() = 0;                                            // delivers finished shares
};

} // namespace kvx
