/*
 * Builds a site's download policy and turns it into limits for one transfer, clamping each
 * requested size to the cap; a negative size for a streamed file takes the cap itself.
 */
#include "DownloadPolicy.h"

#include "SiteSettings.h"

#include <algorithm>

DownloadPolicy DownloadPolicy::forSite(const SiteSettings &site)
{
    DownloadPolicy policy;
    policy.publicKey = site.updatePublicKey;
    policy.maxBytes = site.maxDownloadBytes();
    return policy;
}

TransferLimits DownloadPolicy::smallFile(qint64 limit) const
{
    return {std::min(limit, maxBytes), stallTimeoutMs, smallFileDeadlineMs};
}

TransferLimits DownloadPolicy::file(qint64 limit) const
{
    return {limit >= 0 ? std::min(limit, maxBytes) : maxBytes, stallTimeoutMs, fileDeadlineMs};
}
