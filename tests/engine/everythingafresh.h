#pragma once
// While a test holds one, nothing an analysis made before is recalled: the simulator's run cache and the path fits'
// memory are off, so every run and fit is made afresh; both come back, and the threads beside a turn to their
// default number, when it goes.

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/tables/polefilter.h"
#include "framework/besidework.h"

namespace tubeforge::test
{
struct everythingAfresh
{
    everythingAfresh()
    {
        spice_run_cache::shared().setEnabled (false);
        setPathFitsRecalled (false);
    }
    ~everythingAfresh()
    {
        spice_run_cache::shared().setEnabled (true);
        setPathFitsRecalled (true);
        besideWork::setThreadLimit (defaultThreads);
    }
    everythingAfresh (const everythingAfresh&) = delete;
    everythingAfresh& operator= (const everythingAfresh&) = delete;
    const int defaultThreads = besideWork::threadLimit();
};
} // namespace tubeforge::test
