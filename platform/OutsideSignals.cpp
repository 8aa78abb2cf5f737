/*
 * Each listener keeps its connections in one hidden child object, created on first use and deleted
 * with it through Qt parenting; DropOutsideConnections ends them sooner for a whole object tree.
 */
#include "platform/OutsideSignals.h"

#include <vector>

namespace {

// A child of the listener holding its connections; found below a window by
// its type, so a window drops its parts' as well.
class OutsideConnections : public QObject
{
public:
    explicit OutsideConnections(QObject *listener) : QObject(listener) { setObjectName(Name()); }
    static QString Name() { return QStringLiteral("OutsideConnections"); }
    ~OutsideConnections() override { drop(); }
    void keep(const QMetaObject::Connection &connection) { m_connections.push_back(connection); }
    void drop()
    {
        // The list is emptied before disconnecting, so a later drop, such as the destructor's,
        // finds nothing left.
        for (const QMetaObject::Connection &connection : std::exchange(m_connections, {}))
            QObject::disconnect(connection);
    }

private:
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace

namespace px {

QMetaObject::Connection KeepOutsideConnection(QObject *context, QMetaObject::Connection connection)
{
    OutsideConnections *kept = nullptr;
    // Only direct children are searched, so a part's holder is never reused for its parent; the
    // cast skips other objects with this name.
    for (QObject *child : context->findChildren<QObject *>(OutsideConnections::Name(), Qt::FindDirectChildrenOnly))
        if ((kept = dynamic_cast<OutsideConnections *>(child)))
            break;
    if (!kept)
        kept = new OutsideConnections(context);
    kept->keep(connection);
    return connection;
}

} // namespace px

void DropOutsideConnections(QObject *root)
{
    if (!root)
        return;
    // The search is recursive, so it reaches the holders of the root's parts too.
    for (QObject *child : root->findChildren<QObject *>(OutsideConnections::Name()))
        if (auto *kept = dynamic_cast<OutsideConnections *>(child))
            kept->drop();
}
