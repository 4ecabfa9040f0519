#pragma once

namespace zelbanik::console {

// For its life, a request to stop the program (Ctrl-C, a terminate or
// hang-up signal) is only noted, so that the work in hand can be saved.
class interruption_watch {
public:
    interruption_watch();
    ~interruption_watch();
    interruption_watch(const interruption_watch&) = delete;
    interruption_watch& operator=(const interruption_watch&) = delete;

    bool requested() const;
};

// Ends the program by the request noted during the last watch, as it would
// have ended without the watch.
void end_by_interruption();

}  // namespace zelbanik::console
