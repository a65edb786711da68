#pragma once

#include <QString>

// Gives the active call a contact's new name: when the call's peer is that user, the call takes
// the title and its state is announced. Contacts call it after a local rename.
class CallPeerRetitle
{
public:
    virtual ~CallPeerRetitle() = default;
    virtual void retitlePeer(QString uin, QString title) = 0;
};
