#include "protocol/TokenRefreshResult.h"

#include "protocol/TlvValue.h"

TokenRefreshResult TokenRefreshResult::fromTlv(const TlvMap &fields)
{
    TokenRefreshResult r;
    r.accessToken = fields.required(2, TlvValue::readString);
    r.refreshToken = fields.required(3, TlvValue::readString);
    return r;
}
