/*
 * Only the opening of a search; the later broadcasts come on IsBroadcastTick seconds.
 */
#include "actions/Search.h"

void StartSearch(CDeviceLink& link) {
    link.UpdateCaptureDeviceList();
    link.ReleasePendingManageAp();
    link.DeletePendingManageAp();
    link.DeleteUnmanagedApInfo();
    link.SendDiscoverBroadcast();
}
