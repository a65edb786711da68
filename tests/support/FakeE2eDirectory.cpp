#include "support/FakeE2eDirectory.h"

#include <stdexcept>

void FakeE2eDirectory::listDevice(qint64 uin, const QString &deviceId)
{
    QStringList &list = _devices[uin];
    if (!list.contains(deviceId)) {
        list.append(deviceId);
    }
}

void FakeE2eDirectory::unlistDevice(qint64 uin, const QString &deviceId)
{
    _devices[uin].removeAll(deviceId);
}

void FakeE2eDirectory::publish(const QString &deviceId, const E2ePrekeyUpload &upload)
{
    Published &published = _published[deviceId];
    published.keys = upload;
    published.stock.append(upload.oneTimePrekeys);
    QList<quint32> ids;
    for (const auto &prekey : upload.oneTimePrekeys) {
        ids.append(prekey.id);
    }
    _uploads[deviceId].append(ids);
}

FetchedPrekeyBundle FakeE2eDirectory::bundle(const QString &deviceId)
{
    const auto it = _published.find(deviceId);
    if (it == _published.end()) {
        throw std::runtime_error("no prekeys published for the device");
    }
    FetchedPrekeyBundle bundle;
    bundle.deviceId = deviceId;
    bundle.identityPublicKey = it->keys.identityPublicKey;
    bundle.identityAgreementPublicKey = it->keys.identityAgreementPublicKey;
    bundle.signedPrekeyPublic = it->keys.signedPrekeyPublic;
    bundle.signedPrekeySignature = it->keys.signedPrekeySignature;
    bundle.signedPrekeyId = it->keys.signedPrekeyId;
    if (!it->stock.isEmpty()) {
        const auto prekey = it->stock.takeFirst();
        bundle.oneTimePrekeyId = prekey.id;
        bundle.oneTimePrekeyPublic = prekey.publicKey;
    }
    if (_rewrite) {
        _rewrite(bundle);
    }
    return bundle;
}

int FakeE2eDirectory::stock(const QString &deviceId) const
{
    const auto it = _published.constFind(deviceId);
    return it == _published.constEnd() ? 0 : int(it->stock.size());
}
