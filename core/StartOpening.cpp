#include "core/StartOpening.h"

#include "core/AppCfg.h"
#include "core/UrWKDaten.h"
#include "platform/MessageService.h"
#include "platform/ServerStatus.h"

#include <QFileInfo>

#include <functional>
#include <utility>

namespace {

// The boxes of an opening whose data may not answer, held back until it is
// known whether they did: a box that only tells waits; a question is asked
// only while the data answer (after the boxes held so far), else it is
// declined, which ends the opening with nothing done.
class HeldMessages : public MessageService
{
public:
    explicit HeldMessages(std::function<bool()> away) : m_away(std::move(away)), m_inner(MessageService::instance())
    {
        MessageService::install(this);
    }
    ~HeldMessages() override
    {
        // The program may have put another service in place meanwhile (an
        // end on a signal): that one stays.
        if (&MessageService::instance() == this)
            MessageService::install(&m_inner);
    }
    HeldMessages(const HeldMessages &) = delete;
    HeldMessages &operator=(const HeldMessages &) = delete;

    bool sawAway() const { return m_sawAway; }
    // The held boxes are shown now, in their order.
    void release()
    {
        const QList<MessageBoxRequest> held = std::exchange(m_held, {});
        for (const MessageBoxRequest &box : held)
            m_inner.showMessage(box);
    }
    void drop() { m_held.clear(); }

    ModalResult showMessage(const MessageBoxRequest &request) override
    {
        if (request.buttons.size() <= 1) {
            m_held.append(request);
            return request.buttons.isEmpty() ? ModalResult::None : request.buttons.first();
        }
        if (m_sawAway || m_away()) {
            m_sawAway = true;
            for (ModalResult no : {ModalResult::Cancel, ModalResult::No, ModalResult::Abort})
                if (request.buttons.contains(no))
                    return no;
            return request.buttons.last();
        }
        release();
        return m_inner.showMessage(request);
    }
    ModalResult waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready) override
    {
        release();
        return m_inner.waitForReady(request, ready);
    }
    void progressOpen(const QString &caption, const QString &text) override { m_inner.progressOpen(caption, text); }
    void progressUpdate(const QString &text, const QString &status, int position, int maximum) override
    {
        m_inner.progressUpdate(text, status, position, maximum);
    }
    void progressClose() override { m_inner.progressClose(); }
    std::optional<int> askNumber(const NumberRequest &request) override
    {
        release();
        return m_inner.askNumber(request);
    }
    int askNameSplit(Table &table) override
    {
        release();
        return m_inner.askNameSplit(table);
    }
    void setBusy(bool busy) override { m_inner.setBusy(busy); }

private:
    std::function<bool()> m_away;
    MessageService &m_inner;
    QList<MessageBoxRequest> m_held;
    bool m_sawAway = false;
};

} // namespace

bool DataAwaySince(const TUrWKDaten &data, int losses)
{
    if (!data.appCfg().IsRemote)
        return false;
    if (!QFileInfo(data.DataRoot()).isDir())
        return true;
    const ServerStatus &status = ServerStatus::instance();
    return data.IsClientServer() && (status.losses() != losses || !status.reachable());
}

int OpenLastWK(TUrWKDaten &data)
{
    const int losses = ServerStatus::instance().losses();
    HeldMessages held([&data, losses] { return DataAwaySince(data, losses); });
    const int result = data.OpenWK();
    if (result != 0 && (held.sawAway() || DataAwaySince(data, losses))) {
        held.drop();
        return OpenWKAway;
    }
    held.release();
    return result;
}
