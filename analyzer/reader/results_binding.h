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
// missing, has no text, holds child elements, or holds no decimal integer. Writing sets
// the element's text and creates the element when it is missing. A collection lists, in
// document order, the child elements that carry its item name and skips all others.
//
// Collections keep the list of their items between calls, so that reading a set of 1024
// samples does not walk the document a million times; every change made through the
// binding (and every load of the document) raises the document's edit count, and a
// collection lists its items anew when the count has moved. Changes made to the DOM
// directly, past the binding, are not noticed: DOMElement() is for reading.
//
// The analyzer only reads; the write operations are there for completeness of the binding.
// References are shared pointers; the document (TXMLDocument) must outlive them.
#pragma once

#include <QDomElement>
#include <QString>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/reader/xml_document.h"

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

// The interface identifiers are kept as type tags.
class IXMLResultType : public IXMLNode {
  public:
    static constexpr std::string_view kInterfaceId = "{5001EFAA-732E-44F5-B594-C1C5D8D6C64E}";
    virtual QString Data() const = 0;
    virtual void SetData(const QString& value) = 0;
};

class IXMLResultTypeList : public IXMLNodeCollection {
  public:
    static constexpr std::string_view kInterfaceId = "{0E75C7CF-0963-4D96-AD97-6CC1FDE84B0B}";
    // Appends a new, empty item element after the last child.
    virtual std::shared_ptr<IXMLResultType> Add() = 0;
    // Inserts a new, empty item element so that it becomes item `index` (0..Count()).
    virtual std::shared_ptr<IXMLResultType> Insert(int index) = 0;
    // Item `index`, 0-based; EListError outside 0..Count()-1.
    virtual std::shared_ptr<IXMLResultType> Item(int index) const = 0;
};

class IXMLResultsSetType : public IXMLNode {
  public:
    static constexpr std::string_view kInterfaceId = "{B8F9170A-88A9-41EE-B2AD-7721F3E35D0E}";
    virtual QString TestMode() const = 0;
    virtual QString DeviceName() const = 0;
    virtual std::int32_t nBuffers() const = 0;
    virtual std::int32_t SampleRate() const = 0;
    virtual std::shared_ptr<IXMLResultTypeList> Result() const = 0;
    virtual void SetTestMode(const QString& value) = 0;
    virtual void SetDeviceName(const QString& value) = 0;
    virtual void SetnBuffers(std::int32_t value) = 0;
    virtual void SetSampleRate(std::int32_t value) = 0;
};

class IXMLResultsSetTypeList : public IXMLNodeCollection {
  public:
    static constexpr std::string_view kInterfaceId = "{84EA7498-FFF3-4D31-B31A-7E3E77DC453C}";
    virtual std::shared_ptr<IXMLResultsSetType> Add() = 0;
    virtual std::shared_ptr<IXMLResultsSetType> Insert(int index) = 0;
    virtual std::shared_ptr<IXMLResultsSetType> Item(int index) const = 0;
};

class IXMLTestResultsType : public IXMLNode {
  public:
    static constexpr std::string_view kInterfaceId = "{7B911EFF-5B9B-46A3-9137-075C835FBC74}";
    virtual QString Version() const = 0;
    virtual QString DateTime() const = 0;
    virtual QString CPU() const = 0;
    virtual std::shared_ptr<IXMLResultsSetTypeList> ResultsSet() const = 0;
    virtual void SetVersion(const QString& value) = 0;
    virtual void SetDateTime(const QString& value) = 0;
    virtual void SetCPU(const QString& value) = 0;
};

// The common part of the node classes: the element they wrap and the lookups of their
// properties.
template <class Interface>
class TXMLNode : public Interface {
  public:
    TXMLNode(QDomElement element, TEditCount edits)
        : element_(std::move(element)), edits_(std::move(edits)) {}

    QString NodeName() const override { return element_.tagName(); }
    QString Text() const override { return element_.text(); }
    QDomElement DOMElement() const override { return element_; }

  protected:
    const TEditCount& Edits() const { return edits_; }
    QString ChildText(const QString& name) const;
    void SetChildText(const QString& name, const QString& text);
    std::int32_t ChildInteger(const QString& name) const;
    void SetChildInteger(const QString& name, std::int32_t value);

  private:
    QDomElement element_;
    TEditCount edits_;
};

// The common part of the collection classes: items of interface `ItemInterface` bound as
// node class `ItemClass`.
template <class ListInterface, class ItemInterface, class ItemClass>
class TXMLNodeCollection : public ListInterface {
  public:
    TXMLNodeCollection(QDomElement owner, QString itemName, TEditCount edits)
        : owner_(std::move(owner)), itemName_(std::move(itemName)), edits_(std::move(edits)) {}

    int Count() const override;
    std::shared_ptr<ItemInterface> Add() override;
    std::shared_ptr<ItemInterface> Insert(int index) override;
    std::shared_ptr<ItemInterface> Item(int index) const override;

  private:
    // The items as the document holds them now.
    const std::vector<QDomElement>& Items() const;
    const QDomElement& ItemElement(int index) const;

    QDomElement owner_;
    QString itemName_;
    TEditCount edits_;
    mutable std::vector<QDomElement> items_;
    mutable std::uint64_t listedAt_ = 0;
    mutable bool listed_ = false;
};

class TXMLResultType final : public TXMLNode<IXMLResultType> {
  public:
    TXMLResultType(QDomElement element, TEditCount edits)
        : TXMLNode(std::move(element), std::move(edits)) {}
    QString Data() const override;
    void SetData(const QString& value) override;
};

class TXMLResultTypeList final
    : public TXMLNodeCollection<IXMLResultTypeList, IXMLResultType, TXMLResultType> {
  public:
    TXMLResultTypeList(QDomElement owner, TEditCount edits);
};

class TXMLResultsSetType final : public TXMLNode<IXMLResultsSetType> {
  public:
    // Creates the node's Result collection, which lives as long as the node.
    TXMLResultsSetType(QDomElement element, TEditCount edits);
    QString TestMode() const override;
    QString DeviceName() const override;
    std::int32_t nBuffers() const override;
    std::int32_t SampleRate() const override;
    std::shared_ptr<IXMLResultTypeList> Result() const override { return results_; }
    void SetTestMode(const QString& value) override;
    void SetDeviceName(const QString& value) override;
    void SetnBuffers(std::int32_t value) override;
    void SetSampleRate(std::int32_t value) override;

  private:
    std::shared_ptr<IXMLResultTypeList> results_;
};

class TXMLResultsSetTypeList final
    : public TXMLNodeCollection<IXMLResultsSetTypeList, IXMLResultsSetType, TXMLResultsSetType> {
  public:
    TXMLResultsSetTypeList(QDomElement owner, TEditCount edits);
};

class TXMLTestResultsType final : public TXMLNode<IXMLTestResultsType> {
  public:
    // Creates the node's ResultsSet collection, which lives as long as the node.
    TXMLTestResultsType(QDomElement element, TEditCount edits);
    QString Version() const override;
    QString DateTime() const override;
    QString CPU() const override;
    std::shared_ptr<IXMLResultsSetTypeList> ResultsSet() const override { return sets_; }
    void SetVersion(const QString& value) override;
    void SetDateTime(const QString& value) override;
    void SetCPU(const QString& value) override;

  private:
    std::shared_ptr<IXMLResultsSetTypeList> sets_;
};

// The binding of a loaded document: its root element typed, or an empty reference when the
// document has no root or its root is not named TestResults.
std::shared_ptr<IXMLTestResultsType> BindTestResults(TXMLDocument& document);

}  // namespace kalvona::analyzer
