// Instancers: elements made and freed by the instancer of their tag, decorators made once
// per declaration value, instancers freed when their last reference goes.
#include "pelvar/core/tests/TestHost.h"

#include "pelvar/core/Decorator.h"
#include "pelvar/core/ElementInstancer.h"
#include "pelvar/core/Factory.h"

using namespace Pelvar::Testing;

namespace
{

class Instancers : public PelvarTest
{
};

// Shared by a test and the objects it registers. The test owns it on its stack, and the freeing
// functions write to it, so the instancers must be gone before it is. For an element instancer
// made and freed count elements, for a decorator instancer they count decorators.
struct Counts
{
    int made = 0;
    int freed = 0;
    int instancerFreed = 0;
    int dataMade = 0;
    int dataFreed = 0;
    int drawn = 0;
    std::vector<std::string> arguments;
};

class CountingElementInstancer : public ElementInstancer
{
public:
    explicit CountingElementInstancer(Counts* counts) : counts(counts) {}
    Element* MakeElement(const String& tag) override
    {
        ++counts->made;
        return new Element(tag);
    }
    void FreeElement(Element* element) override
    {
        ++counts->freed;
        delete element;
    }
    // Called when the last reference goes. The count is raised before the delete, because counts
    // is a member and cannot be read afterwards.
    void FreeInstancer() override
    {
        ++counts->instancerFreed;
        delete this;
    }
    Counts* counts;
};

class CountingDecorator : public Decorator
{
public:
    explicit CountingDecorator(Counts* counts) : counts(counts) {}
    // A fixed, non-zero handle. FreeElementData and DrawElement check that they get this same
    // value back, which shows that the element kept it and passed it on unchanged.
    DecoratorDataHandle MakeElementData(Element*) override
    {
        ++counts->dataMade;
        return 7;
    }
    void FreeElementData(DecoratorDataHandle data) override
    {
        EXPECT_EQ(data, 7u);
        ++counts->dataFreed;
    }
    // Draws nothing and counts only the request, so the total is the number of decorated elements
    // times the number of frames.
    void DrawElement(Element*, DecoratorDataHandle data) override
    {
        EXPECT_EQ(data, 7u);
        ++counts->drawn;
    }
    Counts* counts;
};

class CountingDecoratorInstancer : public DecoratorInstancer
{
public:
    explicit CountingDecoratorInstancer(Counts* counts) : counts(counts) {}
    Decorator* MakeDecorator(const String&, const String& arguments) override
    {
        ++counts->made;
        counts->arguments.push_back(arguments.CString());
        return new CountingDecorator(counts);
    }
    void FreeDecorator(Decorator* decorator) override
    {
        ++counts->freed;
        delete decorator;
    }
    void FreeInstancer() override
    {
        ++counts->instancerFreed;
        delete this;
    }
    Counts* counts;
};

}

TEST_F(Instancers, UsageExample)
{
    Counts counts;
    ElementInstancer* instancer = new CountingElementInstancer(&counts);
    Factory::RegisterElementInstancer("game", instancer);
    instancer->RemoveReference();  // the factory keeps its own
    ElementDocument* document = Load("<body><game id='g'/></body>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(counts.made, 1);
    // CreateElement goes through the same registered instancer as the parser. The new element has
    // no parent yet, and its single reference belongs to the caller.
    Element* made = document->CreateElement("game");
    EXPECT_EQ(counts.made, 2);
    EXPECT_EQ(made->GetReferenceCount(), 1);
    // The parent takes a reference of its own, so the RemoveReference that follows leaves the
    // element alive in the tree. It is freed along with g when the document goes, which gives the
    // 2 below.
    document->GetElementById("g")->AppendChild(made);
    made->RemoveReference();
    document->Close();
    document->RemoveReference();
    EXPECT_EQ(counts.freed, 2);
    EXPECT_EQ(counts.instancerFreed, 0);
    Shutdown();  // releases the registration: the instancer goes
    EXPECT_EQ(counts.instancerFreed, 1);
    context->RemoveReference();
    // The test has given up the context's reference itself, so the pointer is cleared to keep it
    // from being used or released again.
    context = nullptr;
}

TEST_F(Instancers, AnInstancerOutlivesItsElements)
{
    Counts counts;
    ElementInstancer* instancer = new CountingElementInstancer(&counts);
    Factory::RegisterElementInstancer("demandlist", instancer);
    instancer->RemoveReference();
    ElementDocument* document = Load("<body><demandlist id='d'/></body>");
    ASSERT_NE(document, nullptr);
    // Registering null for a tag removes its instancer from the factory. The living element still
    // needs it for FreeElement, so it has to survive until that element has been freed.
    Factory::RegisterElementInstancer("demandlist", nullptr);  // unregistered, still needed
    EXPECT_EQ(counts.instancerFreed, 0);
    document->Close();
    document->RemoveReference();
    EXPECT_EQ(counts.freed, 1);
    // The last element's release also frees the instancer: after the element went through
    // FreeElement, nothing else referred to it.
    EXPECT_EQ(counts.instancerFreed, 1);
    // A tag nobody registers still makes a plain element.
    Element* plain = Factory::InstanceElement("anything");
    EXPECT_EQ(plain->GetTagName(), "anything");
    plain->RemoveReference();
}

TEST_F(Instancers, OneDecoratorPerDeclarationValue)
{
    Counts counts;
    DecoratorInstancer* instancer = new CountingDecoratorInstancer(&counts);
    Factory::RegisterDecoratorInstancer("galaxy", instancer);
    instancer->RemoveReference();
    ElementDocument* document = Load(
        "<pml><head><style>.sky { decorator: galaxy; } .fast { decorator: galaxy(fast); }</style></head>"
        "<body><div class='sky'/><div class='sky'/><div class='fast'/><div id='plain'/></body></pml>");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(counts.made, 2);
    // A bare galaxy passes an empty argument string, and galaxy(fast) passes what stands between
    // the brackets.
    EXPECT_EQ(counts.arguments, (std::vector<std::string>{"", "fast"}));
    // Data belongs to an element, not to a decorator: the two sky elements share one decorator but
    // have a handle each, and fast brings the third. The element named plain has none.
    EXPECT_EQ(counts.dataMade, 3);
    for (int frame = 0; frame < 5; ++frame) {
        context->Update();
        context->Render();
    }
    EXPECT_EQ(counts.made, 2);  // never one per frame
    // Three decorated elements drawn in each of five frames make 15.
    EXPECT_EQ(counts.drawn, 15);
    // Taking the decoration off an element frees its data, not the decorator.
    document->GetElementById("plain")->SetClassNames("sky");
    // The test looks at the decorator data only after an Update has taken in the new class. The
    // count then goes from 3 to 4, reusing the sky decorator.
    context->Update();
    EXPECT_EQ(counts.dataMade, 4);
    document->GetChild(0)->SetClassNames("");
    context->Update();
    EXPECT_EQ(counts.dataFreed, 1);
    // The other sky element and the former plain one still use the decorator, so losing one user
    // must not free it.
    EXPECT_EQ(counts.freed, 0);
    document->Close();
    document->RemoveReference();
    // One handle was freed earlier and the three still in use go with the document, which makes 4.
    // With the style sheet's last user gone, both decorators are freed as well.
    EXPECT_EQ(counts.dataFreed, 4);
    EXPECT_EQ(counts.freed, 2);
    // The decorators are already freed, so the registration is the last reference, and removing it
    // frees the instancer while counts still exists.
    Factory::RegisterDecoratorInstancer("galaxy", nullptr);
    EXPECT_EQ(counts.instancerFreed, 1);
}

TEST_F(Instancers, UnknownDecoratorIsLoggedOnce)
{
    ElementDocument* document = Load("<body><div style='decorator: nebula'/><div style='decorator: nebula'/></body>");
    ASSERT_NE(document, nullptr);
    context->Update();
    context->Render();
    int lines = 0;
    // Matching lines are counted rather than just looked for, since two elements with the same
    // unknown decorator must give one line, not one each.
    for (const auto& line : system.lines) {
        lines += line.second.find("no decorator named 'nebula'") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
    document->RemoveReference();
}
