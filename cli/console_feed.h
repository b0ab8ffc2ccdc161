#pragma once
// The rows of a console run as its dispatcher takes them: the list's lines as they are read
// (list_feed.h), through a connect pass when one is asked for (connect_first_feed.h), no faster
// than the run may begin its checks (paced_feed.h). With --rate, the pass too takes its rows at
// that pace, so its connects never come in a burst either.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/connect_first_feed.h"
#include "cli/list_feed.h"
#include "cli/paced_feed.h"
#include "web/connect_pass.h"

struct ConsoleFeedSettings {
    PaceSettings pace;
    std::optional<ConnectPassSettings> connectPass; // none: no pass
};

class ConsoleFeed {
  public:
    ConsoleFeed(std::unique_ptr<ListFeed> list, const ConsoleFeedSettings& settings);
    ~ConsoleFeed(); // stop()
    ConsoleFeed(const ConsoleFeed&) = delete;
    ConsoleFeed& operator=(const ConsoleFeed&) = delete;

    // Starts the connect pass, if there is one; false when it could not start.
    [[nodiscard]] bool start();
    // Ends the connect pass once the run has ended; also when there is none.
    void stop();

    // What the run's dispatcher takes its rows from.
    [[nodiscard]] RowFeed& rows() { return *m_paced; }
    // The check of a row it gave, of `proxy`, has ended. Any thread.
    void checkEnded(const std::string& proxy) { m_paced->checkEnded(proxy); }
    // The list was read to its end and each of its rows handed to the run. Any thread.
    [[nodiscard]] bool allGiven() const;
    [[nodiscard]] const ListFeed& list() const { return *m_list; }

  private:
    std::unique_ptr<ListFeed> m_list;
    std::unique_ptr<PacedFeed> m_passPaced; // the list at the pace, into the pass
    std::unique_ptr<ConnectFirstFeed> m_pass;
    std::unique_ptr<PacedFeed> m_paced;
};
