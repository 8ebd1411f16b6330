/*
 * Implements the typed DOM binding. Node classes read properties as named child elements.
 * Collections gather the matching child elements into a cached vector at first use. LoadResults
 * walks TestResults, then each ResultsSet, then each Result, copying every value into two result
 * collections. Text properties use QDomElement::text, while integer properties go through
 * NodeValue and ParseInteger, so an element holding other elements is refused. The root and each
 * ResultsSet node build their child collection once, in the constructor, and every Item call wraps
 * its element in a new node object.
 */
#include "tests/support/analyzer_dom/results_binding.h"

#include <QDomDocument>
#include <QDomNode>
#include <optional>

#include "analyzer/reader/errors.h"
#include "analyzer/reader/number_format.h"
#include "results_format/results_format.h"
#include "tests/support/analyzer_dom/dom_document.h"

namespace kalvona::analyzer {
namespace {

// Widens each byte of the format's name to one character as Latin-1.
QString Name(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

const QString kTestResults = Name(results_format::kTestResults);
const QString kResultsSet = Name(results_format::kResultsSet);
const QString kResult = Name(results_format::kResult);

// The element's value: the character data of an element whose children are text (at least
// one), comments and processing instructions, which XML lets stand anywhere in it and
// which are no part of its value; nothing for an empty element or one holding other nodes.
std::optional<QString> NodeValue(const QDomElement& element) {
    QString value;
    bool text = false;
    // Concatenates the text children in order, so a value split by a comment, such as 1<!--x-->2,
    // reads as 12.
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isComment() || child.isProcessingInstruction()) continue;
        if (!child.isText()) return std::nullopt;  // CDATA sections are text nodes too
        value += child.nodeValue();
        text = true;
    }
    // An element holding only comments, or nothing at all, gives no value, which ChildInteger
    // reports like a missing element.
    if (!text) return std::nullopt;
    return value;
}

}  // namespace

// --- nodes ---

template <class Interface>
QString TXMLNode<Interface>::ChildText(const QString& name) const {
    // A missing element reads as empty; it is not added, since the document is never saved.
    return element_.firstChildElement(name).text();
}

template <class Interface>
std::int32_t TXMLNode<Interface>::ChildInteger(const QString& name) const {
    const QDomElement child = element_.firstChildElement(name);
    // A missing child and a child without a pure text value end in the same EConvertError, which
    // names the property.
    const std::optional<QString> value = child.isNull() ? std::nullopt : NodeValue(child);
    if (!value) throw EConvertError("'' is not a valid integer value (" + name.toStdString() + ")");
    return ParseInteger(*value);
}

// The template bodies are defined only in this file, so these instantiations are the ones that
// other files link against.
template class TXMLNode<IXMLResultType>;
template class TXMLNode<IXMLResultsSetType>;
template class TXMLNode<IXMLTestResultsType>;

QString TXMLResultType::Data() const {
    return ChildText(Name(results_format::kData));
}

// The Result list is built once over this element and returned by every Result() call, so its
// items are listed at most once per node object.
TXMLResultsSetType::TXMLResultsSetType(QDomElement element)
    : TXMLNode(std::move(element)), results_(std::make_shared<TXMLResultTypeList>(DOMElement())) {}

QString TXMLResultsSetType::TestMode() const {
    return ChildText(Name(results_format::kTestMode));
}
QString TXMLResultsSetType::DeviceName() const {
    return ChildText(Name(results_format::kDeviceName));
}
std::int32_t TXMLResultsSetType::nBuffers() const {
    return ChildInteger(Name(results_format::kNBuffers));
}
std::int32_t TXMLResultsSetType::SampleRate() const {
    return ChildInteger(Name(results_format::kSampleRate));
}

TXMLTestResultsType::TXMLTestResultsType(QDomElement element)
    : TXMLNode(std::move(element)), sets_(std::make_shared<TXMLResultsSetTypeList>(DOMElement())) {}

QString TXMLTestResultsType::Version() const {
    return ChildText(Name(results_format::kVersion));
}
QString TXMLTestResultsType::DateTime() const {
    return ChildText(Name(results_format::kDateTime));
}
QString TXMLTestResultsType::CPU() const {
    return ChildText(Name(results_format::kCpu));
}

// --- collections ---

template <class ListInterface, class ItemInterface, class ItemClass>
const std::vector<QDomElement>& TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::Items()
    const {
    // The first call walks the owner's direct children that carry the item name, in document
    // order, and caches them. Count and Item then reuse the vector, so DOM edits made after that
    // are not seen.
    if (!listed_) {
        for (QDomElement e = owner_.firstChildElement(itemName_); !e.isNull();
             e = e.nextSiblingElement(itemName_))
            items_.push_back(e);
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
    // Checked against the cached list: with 3 items, -1 and 3 throw EListError, while 0 to 2 pass.
    if (index < 0 || index >= static_cast<int>(items.size())) throw EListError(index);
    return items[static_cast<std::size_t>(index)];
}

template <class ListInterface, class ItemInterface, class ItemClass>
std::shared_ptr<ItemInterface> TXMLNodeCollection<ListInterface, ItemInterface, ItemClass>::Item(
    int index) const {
    // A new node is made for each call; for a ResultsSet this also means a new Result collection
    // whose cache is still empty.
    return std::make_shared<ItemClass>(ItemElement(index));
}

template class TXMLNodeCollection<IXMLResultTypeList, IXMLResultType, TXMLResultType>;
template class TXMLNodeCollection<IXMLResultsSetTypeList, IXMLResultsSetType, TXMLResultsSetType>;

TXMLResultTypeList::TXMLResultTypeList(QDomElement owner)
    : TXMLNodeCollection(std::move(owner), kResult) {}

TXMLResultsSetTypeList::TXMLResultsSetTypeList(QDomElement owner)
    : TXMLNodeCollection(std::move(owner), kResultsSet) {}

// --- binding ---

std::shared_ptr<IXMLTestResultsType> BindTestResults(TXMLDocument& document) {
    const QDomElement root = document.DocumentElement();
    // A null root or a root with another name gives nullptr, which LoadResults turns into
    // EEmptyBinding.
    if (root.isNull() || root.tagName() != kTestResults) return nullptr;
    return std::make_shared<TXMLTestResultsType>(root);
}

void LoadResults(const std::shared_ptr<IXMLTestResultsType>& root, TResultsCollection& before,
                 TResultsCollection& after) {
    if (!root) throw EEmptyBinding();
    const std::shared_ptr<IXMLResultsSetTypeList> sets = root->ResultsSet();
    // The counts are asked again before every set and every sample, as the binding's
    // collections are live views of the document.
    for (int i = 0; i < sets->Count(); ++i) {
        // `sets` is the root's own shared collection, so its items are listed once across the
        // whole loop.
        const std::shared_ptr<IXMLResultsSetType> element = sets->Item(i);
        TResultsSet first;
        TResultsSet second;
        // Both copies get the same strings; the integers are re-rendered with QString::number, so
        // the stored text is the decimal form of the parsed value rather than the text as written.
        first.DeviceName = second.DeviceName = element->DeviceName();
        first.TestMode = second.TestMode = element->TestMode();
        first.nBuffers = second.nBuffers = QString::number(element->nBuffers());
        first.SampleRate = second.SampleRate = QString::number(element->SampleRate());
        const std::shared_ptr<IXMLResultTypeList> results = element->Result();
        for (int j = 0; j < results->Count(); ++j) {
            const std::shared_ptr<IXMLResultType> result = results->Item(j);
            // Data is read and parsed once for each copy. If a parse throws, first and second are
            // still locals, so neither collection receives the unfinished set.
            first.Results.push_back(TResult{ParseDecimal(result->Data())});
            second.Results.push_back(TResult{ParseDecimal(result->Data())});
        }
        // The pair is appended only after all its samples have been read, keeping both collections
        // the same length.
        before.Sets.push_back(std::move(first));
        after.Sets.push_back(std::move(second));
    }
}

}  // namespace kalvona::analyzer
