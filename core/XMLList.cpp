/*
 * Writes an IOF XML list. The call sets the program-wide list kind and output form, then lets
 * WriteIntoPlace open the file. One TXMLLineWriter writes the header, each record of the given
 * keys in order, a group element around each run of equal GroupKey, and the closing tags. The
 * lambda's result decides whether the file is put in place, and it is false after any failed write
 * or exception.
 */
#include "core/XMLList.h"

#include "core/AppCfg.h"
#include "core/WarteBox.h"
#include "core/XMLUtil.h"
#include "platform/FolderSync.h"

#include <optional>

namespace {

// The person and club writers follow the program-wide output form and list
// kind; the user's own choice comes back whatever happens on the way.
class XMLListKindScope
{
public:
    // Saves the current kind and form first so the destructor can put them back; the form stays 2
    // for as long as the scope lives.
    explicit XMLListKindScope(const QString &kind)
        : m_kind(AppCfg().XMLListKind), m_format(AppCfg().InterfaceFormat)
    {
        AppCfg().XMLListKind = kind;
        AppCfg().InterfaceFormat = 2;
    }
    ~XMLListKindScope()
    {
        AppCfg().XMLListKind = m_kind;
        AppCfg().InterfaceFormat = m_format;
    }
    XMLListKindScope(const XMLListKindScope &) = delete;
    XMLListKindScope &operator=(const XMLListKindScope &) = delete;

private:
    QString m_kind;
    std::uint8_t m_format;
};

} // namespace

PlaceResult WriteXMLList(const QString &fileName, TXMLListRecords &records, const QList<int> &keys, TWarteBox *box)
{
    const QString root = records.Root();
    const QString group = records.GroupElement();
    // Made before WriteIntoPlace and destroyed after it returns or throws, so the changed settings
    // cover the whole write and are always restored.
    const XMLListKindScope scope(root);
    return WriteIntoPlace(fileName, [&](QIODevice &file) {
        // Every value went through XMLEscape: the text holds Latin-1 characters only.
        TXMLLineWriter out(file);
        try {
            out.put(XMLHeader(root));
            if (box)
                box->SetRange(1, int(keys.size()));
            // Empty until the first written record, so the first group always opens its element
            // even when its key is 0; keys in groups 1, 1, 2 give two group elements, groups 1, 2,
            // 1 give three.
            std::optional<int> open; // the group of the open group element
            int row = 0;
            for (int key : keys) {
                if (box) {
                    box->SetStatus(QString::number(++row));
                    box->Step();
                }
                // After the first failed write no later line would be written anyway, so the loop
                // stops, though the box has already stepped for this key.
                if (!out.ok())
                    break;
                if (!records.MoveTo(key))
                    continue;
                if (!group.isEmpty()) {
                    const int g = records.GroupKey();
                    if (!open || *open != g) {
                        if (open)
                            out.put(XMLEndTag(group));
                        out.put(XMLStartTag(group));
                        const QString head = records.GroupHead();
                        if (!head.isEmpty())
                            out.put(head);
                        open = g;
                    }
                }
                out.put(records.Record());
            }
            if (open)
                out.put(XMLEndTag(group));
            out.put(XMLEndTag(root));
        } catch (...) {
            // An exception from the records, such as a record that could not be read, counts as a
            // failed write, so the previous file stays.
            out.fail();
        }
        return out.ok();
    });
}
