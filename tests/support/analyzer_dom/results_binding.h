// The typed binding of a results document: one node class per element kind and one
// collection class per repeated element, over Qt's DOM.
//
//   TestResults            IXMLTestResultsType: Version, DateTime, CPU, ResultsSet list
//     ResultsSet (any)     IXMLResultsSetType:  TestMode, DeviceName, nBuffers, SampleRate,
//                                               Result list
//       Result (any)       IXMLResultType:      Data
//
// Every property is a child element. Reading a text property gives the text of the first
// child element of that name, or an empty text when there is none. Reading an integer
// property converts that element's text and throws EConvertError when the element is
// missing, has no text, holds child elements, or holds no decimal integer. A collection
// lists, in document order, the child elements that carry its item name and skips all
// others.
//
// The binding only reads. Collections list their items once, at the first use, so that
// reading a set of 1024 samples does not walk the document a million times; changes made
// to the DOM directly, past the binding, are not noticed: DOMElement() is for reading.
// References are shared pointers; the document (TXMLDocument) must outlive them.
#pragma once

#include <QDomElement>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "analyzer/reader/results_model.h"
#include "tests/support/analyzer_dom/dom_document.h"

namespace kalvona::analyzer {

// What every bound element offers.
class IXMLNode {
  public:
    virtual ~IXMLNode() = default;
    virtual QString NodeName() const = 0;
    // The text of the element and all its descendants.
    virtual QString Text() const = 0;
    virtual QDomElement DOMElement() const = 0;
};

// What every collection offers.
class IXMLNodeCollection {
  public:
    virtual ~IXMLNodeCollection() = default;
    virtual int Count() const = 0;
};

class IXMLResultType : public IXMLNode {
  public:
    virtual QString Data() const = 0;
};

class IXMLResultTypeList : public IXMLNodeCollection {
  public:
    // Item `index`, 0-based; EListError outside 0..Count()-1.
    virtual std::shared_ptr<IXMLResultType> Item(int index) const = 0;
};

class IXMLResultsSetType : public IXMLNode {
  public:
    virtual QString TestMode() const = 0;
    virtual QString DeviceName() const = 0;
    virtual std::int32_t nBuffers() const = 0;
    virtual std::int32_t SampleRate() const = 0;
    virtual std::shared_ptr<IXMLResultTypeList> Result() const = 0;
};

class IXMLResultsSetTypeList : public IXMLNodeCollection {
  public:
    virtual std::shared_ptr<IXMLResultsSetType> Item(int index) const = 0;
};

class IXMLTestResultsType : public IXMLNode {
  public:
    virtual QString Version() const = 0;
    virtual QString DateTime() const = 0;
    virtual QString CPU() const = 0;
    virtual std::shared_ptr<IXMLResultsSetTypeList> ResultsSet() const = 0;
};

// The common part of the node classes: the element they wrap and the lookups of their
// properties.
template <class Interface>
class TXMLNode : public Interface {
  public:
    explicit TXMLNode(QDomElement element) : element_(std::move(element)) {}

    QString NodeName() const override { return element_.tagName(); }
    QString Text() const override { return element_.text(); }
    QDomElement DOMElement() const override { return element_; }

  protected:
    QString ChildText(const QString& name) const;
    std::int32_t ChildInteger(const QString& name) const;

  private:
    QDomElement element_;
};

// The common part of the collection classes: items of interface `ItemInterface` bound as
// node class `ItemClass`.
template <class ListInterface, class ItemInterface, class ItemClass>
class TXMLNodeCollection : public ListInterface {
  public:
    TXMLNodeCollection(QDomElement owner, QString itemName)
        : owner_(std::move(owner)), itemName_(std::move(itemName)) {}

    int Count() const override;
    std::shared_ptr<ItemInterface> Item(int index) const override;

  private:
    // The items, listed at the first use.
    const std::vector<QDomElement>& Items() const;
    const QDomElement& ItemElement(int index) const;

    QDomElement owner_;
    QString itemName_;
    mutable std::vector<QDomElement> items_;
    mutable bool listed_ = false;
};

class TXMLResultType final : public TXMLNode<IXMLResultType> {
  public:
    explicit TXMLResultType(QDomElement element) : TXMLNode(std::move(element)) {}
    QString Data() const override;
};

class TXMLResultTypeList final
    : public TXMLNodeCollection<IXMLResultTypeList, IXMLResultType, TXMLResultType> {
  public:
    explicit TXMLResultTypeList(QDomElement owner);
};

class TXMLResultsSetType final : public TXMLNode<IXMLResultsSetType> {
  public:
    // Creates the node's Result collection, which lives as long as the node.
    explicit TXMLResultsSetType(QDomElement element);
    QString TestMode() const override;
    QString DeviceName() const override;
    std::int32_t nBuffers() const override;
    std::int32_t SampleRate() const override;
    std::shared_ptr<IXMLResultTypeList> Result() const override { return results_; }

  private:
    std::shared_ptr<IXMLResultTypeList> results_;
};

class TXMLResultsSetTypeList final
    : public TXMLNodeCollection<IXMLResultsSetTypeList, IXMLResultsSetType, TXMLResultsSetType> {
  public:
    explicit TXMLResultsSetTypeList(QDomElement owner);
};

class TXMLTestResultsType final : public TXMLNode<IXMLTestResultsType> {
  public:
    // Creates the node's ResultsSet collection, which lives as long as the node.
    explicit TXMLTestResultsType(QDomElement element);
    QString Version() const override;
    QString DateTime() const override;
    QString CPU() const override;
    std::shared_ptr<IXMLResultsSetTypeList> ResultsSet() const override { return sets_; }

  private:
    std::shared_ptr<IXMLResultsSetTypeList> sets_;
};

// The binding of a loaded document: its root element typed, or an empty reference when the
// document has no root or its root is not named TestResults.
std::shared_ptr<IXMLTestResultsType> BindTestResults(TXMLDocument& document);

// Reads every ResultsSet of `root` into a new set appended to each collection: its
// DeviceName, TestMode, nBuffers and SampleRate (integers turned back into decimal text)
// and every Data text converted to a number, twice, once for each copy. Both collections
// must be empty. A failed read or conversion throws at once: the sets appended before it
// stay, the pair under construction is not appended. A null `root` (a document whose root
// is not TestResults) throws EEmptyBinding.
void LoadResults(const std::shared_ptr<IXMLTestResultsType>& root, TResultsCollection& before,
                 TResultsCollection& after);

}  // namespace kalvona::analyzer
