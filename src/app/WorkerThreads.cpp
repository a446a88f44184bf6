// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WorkerThreads.h"

#include "params/Parathread.h"
#include "scope/Scopethread_orva.h"
#include "tools/Monthread.h"

namespace orva {

// Each thread object is made only when its pointer is empty, so a second call keeps the existing
// objects.
void CreateWorkerThreads() {
    if (!thrdPara) thrdPara = std::make_unique<CParaThread>();
    if (!thrdMon) thrdMon = std::make_unique<TMonThread>();
    if (!thrdScope) thrdScope = std::make_unique<CScpAThread>();
}

void FreeWorkerThreads() {
    // A running monitor is stopped and waited for, while a running scope thread is only asked to
    // stop, before each object is destroyed; the parameter thread is reset with no stop call.
    if (thrdMon && !thrdMon->isSuspended()) thrdMon->StopAndWait();
    thrdMon.reset();
    if (thrdScope && !thrdScope->isSuspended()) thrdScope->Stop();
    thrdScope.reset();
    thrdPara.reset();
}

// One line per existing thread, in the order parameter, monitor, scope; a thread not yet created
// adds no line, so the list is empty before CreateWorkerThreads.
std::vector<std::string> WorkerThreadsDump() {
    std::vector<std::string> lines;
    if (thrdPara)
        lines.push_back("thrdPara::Cmd=" + std::to_string(thrdPara->Cmd.load()) +
                        ", Status=" + std::to_string(thrdPara->Status.load()) +
                        (thrdPara->isSuspended() ? ", suspended" : ", running"));
    if (thrdMon) lines.push_back(thrdMon->StateDump());
    if (thrdScope)
        lines.push_back("thrdScope::nCmd=" + std::to_string(thrdScope->nCmd.load()) +
                        ", nCurCmd=" + std::to_string(thrdScope->nCurCmd.load()) +
                        (thrdScope->isSuspended() ? ", suspended" : ", running"));
    return lines;
}

}  // namespace orva
