/*
 * Binds a results document to typed nodes and collections over Qt's DOM. Node objects read and
 * write their properties as child elements, and collections list their item elements by tag name.
 * All objects made from one document share its edit count. Every change through the binding raises
 * that count, and each collection keeps its item list until the count moves. BindTestResults is
 * the entry point. Each Item() call returns a new wrapper over the same DOM element, so a caller
 * that keeps the returned node also keeps its collection's cache.
 */
#include "analyzer/reader/results_binding.h"

#include <QDomDocument>
#include <QDomNode>
#include <QDomText>
#include <optional>

#include "analyzer/reader/errors.h"
#include "analyzer/reader/number_format.h"
#include "analyzer/reader/xml_document.h"

namespace kalvona::analyzer {
namespace {

// Tag names are compared exactly, case included, both when binding the root and when listing
// items.
const QString kTestResults = QStringLiteral("TestResults");
const QString kResultsSet = QStringLiteral("ResultsSet");
const QString kResult = QStringLiteral("Result");

// The element's value as the original document component gave it: the text of an element
// whose children are all text (at least one), and nothing for an empty element or one
// holding other nodes.
std::optional<QString> NodeValue(const QDomElement& element) {
    // An element with no children gives nothing, so ChildInteger treats it as it treats a missing
    // one.
    QDomNode child = element.firstChild();
    if (child.isNull()) return std::nullopt;
    QString value;
    for (; !child.isNull(); child = child.nextSibling()) {
        // Any child element, comment or processing instruction makes the value nothing:
        // <nBuffers>1<!--x-->6</nBuffers> is refused rather than read as 16.
        if (!child.isText()) return std::nullopt;  // CDATA sections are text nodes too
        // Adjacent text and CDATA children are joined, so "1" followed by a CDATA "6" gives "16".
        value += child.nodeValue();
    }
    return value;
}

// Reuses the first child of that name and leaves any later duplicates as they are. A created child
// goes after all existing children.
QDomElement EnsureChild(QDomElement& parent, const QString& name) {
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull())
        child = parent.appendChild(parent.ownerDocument().createElement(name)).toElement();
    return child;
}

// Drops every child, nested elements included. Empty text leaves the element with no children, so
// a later ChildInteger throws instead of parsing "".
void ReplaceText(QDomElement& element, const QString& text) {
    while (element.hasChildNodes()) element.removeChild(element.firstChild());
    if (!text.isEmpty()) element.appendChild(element.ownerDocument().createTextNode(text));
}

}  // namespace

// --- nodes ---

template <class Interface>
QString TXMLNode<Interface>::ChildText(const QString& name) const {
    // A missing element reads as empty; it is not added, since the document is never saved.
    return element_.firstChildElement(name).text();
}

template <class Interface>
void TXMLNode<Interface>::SetChildText(const QString& name, const QString& text) {
    // Raising the count makes every collection over this document list its items again on its next
    // read, even though only a property changed.
    ++*edits_;
    QDomElement child = EnsureChild(element_, name);
    ReplaceText(child, text);
}

template <class Interface>
std::int32_t TXMLNode<Interface>::ChildInteger(const QString& name) const {
    const QDomElement child = element_.firstChildElement(name);
    // The property is refused when its element is missing, empty or holds non-text nodes.
    // Otherwise ParseInteger decides, and it trims blanks, so " 48000 " reads as 48000.
    const std::optional<QString> value = child.isNull() ? std::nullopt : NodeValue(child);
    if (!value) throw EConvertError("'' is not a valid integer value (" + name.toStdString() + ")");
    return ParseInteger(*value);
}

template <class Interface>
void TXMLNode<Interface>::SetChildInteger(const QString& name, std::int32_t value) {
    // QString::number gives plain decimal digits with no grouping, so the value reads back through
    // ParseInteger.
    SetChildText(name, QString::number(value));
}

// The member definitions live in this file, so each interface the header uses is instantiated here
// explicitly.
template class TXMLNode<IXMLResultType>;
template class TXMLNode<IXMLResultsSetType>;
template class TXMLNode<IXMLTestResultsType>;

QString TXMLResultType::Data() const {
    return ChildText(QStringLiteral("Data"));
}
void TXMLResultType::SetData(const QString& value) {
    SetChildText(QStringLiteral("Data"), value);
}

// The Result list is over this ResultsSet element itself, so its items are direct Result children.
// It starts with an empty cache for each node object.
TXMLResultsSetType::TXMLResultsSetType(QDomElement element, TEditCount edits)
    : TXMLNode(std::move(element), std::move(edits)),
      results_(std::make_shared<TXMLResultTypeList>(DOMElement(), Edits())) {}

QString TXMLResultsSetType::TestMode() const {
    return ChildText(QStringLiteral("TestMode"));
}
QString TXMLResultsSetType::DeviceName() const {
    return ChildText(QStringLiteral("DeviceName"));
}
std::int32_t TXMLResultsSetType::nBuffers() const {
    return ChildInteger(QStringLiteral("nBuffers"));
}
std::int32_t TXMLResultsSetType::SampleRate() const {
    return ChildInteger(QStringLiteral("SampleRate"));
}
void TXMLResultsSetType::SetTestMode(const QString& value) {
    SetChildText(QStringLiteral("TestMode"), value);
}
void TXMLResultsSetType::SetDeviceName(const QString& value) {
    SetChildText(QStringLiteral("DeviceName"), value);
}
void TXMLResultsSetType::SetnBuffers(std::int32_t value) {
    SetChildInteger(QStringLiteral("nBuffers"), value);
}
void TXMLResultsSetType::SetSampleRate(std::int32_t value) {
    SetChildInteger(QStringLiteral("SampleRate"), value);
}

// The ResultsSet list is over the root element and is built once per node object.
TXMLTestResultsType::TXMLTestResultsType(QDomElement element, TEditCount edits)
    : TXMLNode(std::move(element), std::move(edits)),
      sets_(std::make_shared<TXMLResultsSetTypeList>(DOMElement(), Edits())) {}

QString TXMLTestResultsType::Version() const {
    return ChildText(QStringLiteral("Version"));
}
QString TXMLTestResultsType::DateTime() const {
    return ChildText(QStringLiteral("DateTime"));
}
QString TXMLTestResultsType::CPU() const {
    return ChildText(QStringLiteral("CPU"));
}
void TXMLTestResultsType::SetVersion(const QString& value) {
    SetChildText(QStringLiteral("Version"), value);
}
void TXMLTestResultsType::SetDateTime(const QString& value) {
    SetChildText(QStringLiteral("DateTime"), value);
}
void TXMLTestResultsType::SetCPU(const QString& value) {
    SetChildText(QStringLiteral("CPU"), value);
}

// --- collections ---

template <class ListInterface, class ItemInterface, class ItemClass>
const std::vector<QDomElement>& TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::Items()
    const {
    // listed_ is needed because listedAt_ starts at 0. If the count is still 0 on the first call,
    // a stale empty list would otherwise pass as current.
    if (!listed_ || listedAt_ != *edits_) {
        items_.clear();
        // Lists only direct children with the item name, in document order, skipping all other
        // children.
        for (QDomElement e = owner_.firstChildElement(itemName_); !e.isNull();
             e = e.nextSiblingElement(itemName_))
            items_.push_back(e);
        listedAt_ = *edits_;
        listed_ = true;
    }
    return items_;
}

template <class ListInterface, class ItemInterface, class ItemClass>
int TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::Count() const {
    return static_cast<int>(Items().size());
}

template <class ListInterface, class ItemInterface, class ItemClass>
const QDomElement& TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::ItemElement(
    int index) const {
    const std::vector<QDomElement>& items = Items();
    // Both negative indexes and indexes at or past Count() throw.
    if (index < 0 || index >= static_cast<int>(items.size())) throw EListError(index);
    return items[static_cast<std::size_t>(index)];
}

template <class ListInterface, class ItemInterface, class ItemClass>
std::shared_ptr<ItemInterface> TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::Item(
    int index) const {
    // Returns a new wrapper sharing the edit count, so its writes also mark every collection
    // stale.
    return std::make_shared<ItemClass>(ItemElement(index), edits_);
}

template <class ListInterface, class ItemInterface, class ItemClass>
std::shared_ptr<ItemInterface> TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::Add() {
    QDomElement created = owner_.ownerDocument().createElement(itemName_);
    // The new item goes after the owner's last child of any kind.
    owner_.appendChild(created);
    // Raised after the append so that the next Items() call lists the new element.
    ++*edits_;
    return std::make_shared<ItemClass>(created, edits_);
}

template <class ListInterface, class ItemInterface, class ItemClass>
std::shared_ptr<ItemInterface> TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::Insert(
    int index) {
    const int count = Count();
    // index == count is allowed and places the new item after the last one.
    if (index < 0 || index > count) throw EListError(index);
    QDomElement created = owner_.ownerDocument().createElement(itemName_);
    if (index < count) {
        owner_.insertBefore(created, ItemElement(index));
    } else if (count > 0) {
        // Goes directly after the last item, not after the owner's last child, so it stays next to
        // its siblings even when other elements follow them.
        owner_.insertAfter(created, ItemElement(count - 1));
    } else {
        owner_.appendChild(created);
    }
    // The cached list was still valid for the lookups above; only now is it marked stale.
    ++*edits_;
    return std::make_shared<ItemClass>(created, edits_);
}

// These collection templates are instantiated here explicitly as well.
template class TXMLNodeCollection<IXMLResultTypeList, IXMLResultType, TXMLResultType>;
template class TXMLNodeCollection<IXMLResultsSetTypeList, IXMLResultsSetType, TXMLResultsSetType>;

TXMLResultTypeList::TXMLResultTypeList(QDomElement owner, TEditCount edits)
    : TXMLNodeCollection(std::move(owner), kResult, std::move(edits)) {}

TXMLResultsSetTypeList::TXMLResultsSetTypeList(QDomElement owner, TEditCount edits)
    : TXMLNodeCollection(std::move(owner), kResultsSet, std::move(edits)) {}

// --- binding ---

std::shared_ptr<IXMLTestResultsType> BindTestResults(TXMLDocument& document) {
    const QDomElement root = document.DocumentElement();
    // Returns an empty reference rather than throwing, so callers must check for it themselves.
    if (root.isNull() || root.tagName() != kTestResults) return nullptr;
    // Shares the document's count, so a later load of the document also marks this binding's
    // collections stale.
    return std::make_shared<TXMLTestResultsType>(root, document.Edits());
}

}  // namespace kalvona::analyzer
