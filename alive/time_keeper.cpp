/*
 * Wires the Alive page's controls to the keeper's handlers, which are spread over its three
 * sources. It appends TimeServer.txt's pairs to two parallel lists and copies a chosen pair into
 * the name and address boxes. The destructor sets alive_ to false, so a wait that returns
 * afterwards can tell.
 */
#include "alive/time_keeper.h"

#include <fstream>
#include <iterator>

#include "alive/time_server_list.h"
#include "desktop/data_files.h"

namespace vask {

TimeKeeper::TimeKeeper(const SubsystemServices& services, AlivePageControls& controls)
    : loop_(services.loop),
      desktop_(services.desktop),
      settings_(services.settings),
      shell_(services.shell),
      c_(controls),
      aliveTime1(services.loop, *this),
      alive_(std::make_shared<bool>(true)) {
    c_.alivelstTimeServer->on_click = [this] { select_server(); };
    c_.alivecmdGetTime->on_click = [this] { QueryTimeServer(); };
    c_.alivecmdList->on_click = [this] { LoadTimeServerList(); };
    c_.alivechkKeepAlive->on_click = [this] { ApplyKeepAlive(); };
    c_.alivetxtKeepAliveDelay->on_change = [this] { delay_changed(); };
    c_.alivetxtKeepAliveDelay->on_click = [this] { delay_clicked(); };
    c_.alivecmdSave->on_click = [this] { save(); };
    c_.aliveTimer1->on_timer = [this] { keep_alive_tick(); };
}

TimeKeeper::~TimeKeeper() { *alive_ = false; }

void TimeKeeper::LoadTimeServerList() {
    // A missing or unreadable file leaves the lists as they are, silently.
    std::ifstream file(find_data_file("TimeServer.txt"), std::ios::binary);
    if (!file) return;
    // Reads at most kMaxTimeServerFileBytes; gcount then trims the buffer to what was actually
    // read.
    std::string bytes(kMaxTimeServerFileBytes, '\0');
    file.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(std::size_t(file.gcount()));
    // Each address and its name are appended at the same time, so index i of one list goes with
    // index i of the other.
    for (const TimeServerEntry& entry : parse_time_server_list(bytes)) {
        c_.alivelstTimeServerAddress->add_item(entry.address);
        c_.alivelstTimeServer->add_item(entry.name);
    }
}

void TimeKeeper::select_server() {
    ListBox& names = *c_.alivelstTimeServer;
    ListBox& addresses = *c_.alivelstTimeServerAddress;
    const int chosen = names.list_index();
    // When the address list has no row at the chosen index, -1 clears its selection.
    addresses.set_list_index(chosen < addresses.list_count() ? chosen : -1);
    // Only the selected row changes the boxes; with nothing selected (-1) they stay as they were.
    for (int i = 0; i < names.list_count(); ++i) {
        if (i != names.list_index()) continue;
        c_.alivetxtTimeServerName->set_text(names.list()[std::size_t(i)]);
        c_.alivetxtTimeServerAddress->set_text(i < addresses.list_count() ? addresses.list()[std::size_t(i)]
                                                                         : std::string());
    }
}

// The focus can go into a control only while its window is shown: not
// during start-up, before the window first appears.
bool TimeKeeper::window_shown() const {
    // Walks up to the top-level control; its visibility stands for the window's.
    const Control* top = c_.alivetxtKeepAliveDelay;
    while (top->parent()) top = top->parent();
    return top->visible();
}

}  // namespace vask
