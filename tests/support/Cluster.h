// What the cluster tests share: the test cluster's two nodes, the commands of
// scripts/galera-cluster, and waiting for a node's state.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/TestDatabase.h"

namespace orvanel::test {

// The facts of node 1 or 2 of the test cluster.
inline ServerFacts ClusterNode(int n) {
    return ReadServerFacts(std::string(ORVANEL_TEST_CLUSTER_DIR) + "/node" + std::to_string(n) +
                           ".ini");
}

// Runs a command of scripts/galera-cluster (stop-node, start-node, kill-node, pause-node,
// resume-node) on one node; true when it succeeded.
inline bool OnClusterNode(const char* command, int node) {
    const std::string line = std::string("bash '") + ORVANEL_GALERA_CLUSTER + "' " + command +
                             " '" + ORVANEL_TEST_CLUSTER_DIR + "' " + std::to_string(node);
    return std::system(line.c_str()) == 0;
}

// Waits until every node of the test cluster is synced and takes queries, all in one view: no
// node is still joining, donating or leaving after what an earlier test did to it.
inline bool WaitUntilClusterWhole() {
    const std::string line = std::string("bash '") + ORVANEL_GALERA_CLUSTER + "' wait-whole '" +
                             ORVANEL_TEST_CLUSTER_DIR + "'";
    return std::system(line.c_str()) == 0;
}

// The first base of a cluster test's fixture: the test's sessions and databases are made only
// once the cluster is whole.
class WholeClusterFirst {
  public:
    WholeClusterFirst() {
        if (!WaitUntilClusterWhole()) throw std::runtime_error("the test cluster is not whole");
    }
};

// A test's own session whose reads, changes and insertions first see every write the cluster
// committed: the rows a test wrote through one node are there on the other. SHOW is left out,
// so that a node cut off from the cluster can still be asked about its state.
inline void SeeEverything(TestDatabase& session) {
    session.Exec("SET SESSION wsrep_sync_wait = 7");
}

// Whether the session's node takes statements (it is in the primary component).
inline bool NodeReady(TestDatabase& session) {
    const auto rows = session.Rows("SHOW STATUS LIKE 'wsrep_ready'");
    return !rows.empty() && rows.front().at(1) == "ON";
}

// Waits until the condition holds, a minute at most; false when it never did.
inline bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Runs its action when the test ends, also when it fails: the cluster is made whole again.
class AtEnd {
  public:
    explicit AtEnd(std::function<void()> action) : action_(std::move(action)) {}
    ~AtEnd() {
        try {
            action_();
        } catch (...) {
            // Nothing can be reported from here; the cluster's stop ends every node anyway.
        }
    }
    AtEnd(const AtEnd&) = delete;
    AtEnd& operator=(const AtEnd&) = delete;

  private:
    std::function<void()> action_;
};

}  // namespace orvanel::test
