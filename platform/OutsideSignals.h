#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

// Connections from a sender that outlives its listeners (the server status,
// the application itself) to a window or a part of it. Qt ends a connection
// only in the listener's ~QObject, after its own destructor and its
// members' have run, and a window's ending parts close tables, whose sessions
// may find the server away and make the status say so: a handler left
// connected then reads a window half taken apart. Each such connection is
// made here, kept by the listener (`context`), and a window drops them all,
// its parts' too, as the first thing its destructor does
// (DropOutsideConnections(this)); a part that ends on its own drops its own.
namespace px {
// Keeps a connection made for `context`, dropped with DropOutsideConnections
// (at the latest when `context` goes).
QMetaObject::Connection KeepOutsideConnection(QObject *context, QMetaObject::Connection connection);
} // namespace px

// QObject::connect, the connection kept for `context` as above.
template <typename Sender, typename Signal, typename Functor>
QMetaObject::Connection ConnectOutside(const Sender *sender, Signal signal, QObject *context, Functor &&functor,
                                       Qt::ConnectionType type = Qt::AutoConnection)
{
    return px::KeepOutsideConnection(context,
                                     QObject::connect(sender, signal, context, std::forward<Functor>(functor), type));
}

// Ends every connection kept for `root` and for the objects below it: no
// handler of theirs runs from here on, whatever the senders say.
void DropOutsideConnections(QObject *root);
