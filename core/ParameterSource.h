#pragma once
// The owner of a set of parameters (every module is one). It keeps its parameters by id and
// three relations from its parameter ids to parameters of any source: the link targets that
// take over a parameter's value, the followers of its editable flag and the followers of its
// choice list. A change is carried along the links depth first, then every touched parameter's
// owner and the OSC client are told. No lock: everything runs on the calling thread; a walk on
// another thread than the instance's own goes through ForeignWalk.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/NamedObject.h"

namespace quorel {

class Parameter;

using ParameterLink = std::pair<Parameter*, Parameter*>;

class ParameterSource : public virtual NamedObject {
public:
    ParameterSource() = default;
    ParameterSource(const ParameterSource&) = delete;
    ParameterSource& operator=(const ParameterSource&) = delete;
    // Deletes the source's parameters. Unregistering from other sources and from the
    // parameter pool is the module's job and happens before.
    ~ParameterSource() override;

    // The virtual operations below keep the order of the source's virtual table.
    virtual std::string getSourceUID() = 0;
    virtual void parameterChanged(int32_t id, Parameter* parameter) = 0;
    // The value as shown to the user: decibels for the gain curves, else the display text and unit.
    virtual void formatValue(Parameter* parameter, std::string& text);
    virtual bool setParameter(int32_t id, const std::string& text);
    virtual bool setParameterValue(Parameter* parameter, float value);
    virtual bool setParameterValue(Parameter* parameter, int32_t value);
    virtual bool setParameterValue(Parameter* parameter, double value);
    virtual bool setParameterValue(Parameter* parameter, const std::string& value);
    virtual bool setParameterValue(Parameter* parameter, bool value);
    virtual bool setParameterFrom(Parameter* parameter, Parameter* from);
    virtual bool setParameterIncremented(Parameter* parameter, int32_t steps, double value);
    virtual bool setParameterDecremented(Parameter* parameter, int32_t steps, double value);
    virtual void setParameterEditable(Parameter* parameter, bool flag);
    virtual void parameterChoicesChanged(Parameter* parameter);
    virtual Parameter* getParameter(int32_t id);
    virtual void addLinkTarget(int32_t id, Parameter* target);
    // Entries match by the parameter's id and owner, not by address.
    virtual void removeLinkTarget(int32_t id, Parameter* target);
    virtual void addEditableFollower(int32_t id, Parameter* parameter);
    virtual void removeEditableFollower(int32_t id, Parameter* parameter);
    virtual void getEditableFollowers(int32_t id, std::vector<Parameter*>& list);
    virtual void addChoiceFollower(int32_t id, Parameter* parameter);
    virtual void removeChoiceFollower(int32_t id, Parameter* parameter);
    // Called by the owner after it changed the parameter.
    virtual void fireParameterUpdate(Parameter* parameter, bool notifySelf);
    // As fireParameterUpdate, but the parameter itself is not echoed back to OSC.
    virtual void fireParameterUpdateWithoutEcho(Parameter* parameter);
    // Moves every linked parameter by its own steps; the parameter itself is not touched.
    virtual void incrementParameter(Parameter* parameter, int32_t steps);
    virtual void decrementParameter(Parameter* parameter, int32_t steps);
    virtual void fireParameterUpdateQueued(Parameter* parameter, std::vector<Parameter*>& touched);
    virtual void incrementParameterQueued(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched);
    virtual void decrementParameterQueued(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched);
    virtual void collectParameters(std::vector<Parameter*>& list);
    virtual void collectParametersForHost(std::vector<Parameter*>& list);
    virtual void collectAllParameters(std::vector<Parameter*>& list);
    virtual void getAllLinks(std::vector<ParameterLink>& list);
    virtual void getLinks(int32_t id, std::vector<ParameterLink>& list);
    // A parameter whose links carry values both ways, from it to the linked parameter and back
    // (a host parameter): a link asked for into it is made from it. None by default.
    virtual bool linksFromItself(int32_t id) const;

    // A walk along the links made on a thread other than the instance's own (a host value
    // applied on the host's process thread, or a value a module sets in its block, with the
    // graph lock held; the relative steps too). It starts only while no
    // link is being edited, and edits wait for it; it makes no OSC sends, which lock and
    // allocate: the instance's thread makes them afterwards with sendAlongLinksToOSC.
    class ForeignWalk {
    public:
        // A thread that may lock and allocate (the OSC receive thread) makes its walk's OSC
        // sends itself.
        enum CallsOut { leavesCallsOut, makesCallsOut };
        explicit ForeignWalk(CallsOut calls = leavesCallsOut);
        ~ForeignWalk();
        ForeignWalk(const ForeignWalk&) = delete;
        ForeignWalk& operator=(const ForeignWalk&) = delete;
        // False: a link edit is under way; walk another time.
        bool admitted() const { return entered; }

    private:
        bool entered = false;
        bool outer = false;
        bool outerCallsOut = false;
    };
    // Whether this thread walks under a ForeignWalk now (a reaction that calls out of the
    // system then leaves that to the instance's thread).
    static bool walkingForeign();
    // Instance's thread: sends the parameter and every parameter its links reach to OSC.
    static void sendAlongLinksToOSC(Parameter* parameter);

    // A literal must not pick the bool overload.
    bool setParameterValue(Parameter* parameter, const char* value) {
        return setParameterValue(parameter, std::string(value ? value : ""));
    }

protected:
    // Entries of one key keep their insertion order.
    std::multimap<int32_t, Parameter*> linkTargets;
    // Owned: the module inserts its parameters here and the destructor deletes them.
    std::map<int32_t, Parameter*> parameters;
    std::multimap<int32_t, Parameter*> editableFollowers;
    std::multimap<int32_t, Parameter*> choiceFollowers;

private:
    // Carries a change along the links, tells the touched owners and sends them to OSC.
    void fireAlongLinks(Parameter* parameter, bool notifySelf, bool echoToOSC);

    // Shared walk of the relative change; increment or decrement by `up`.
    void stepLinkTargets(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched, bool up,
                         bool queued);
    // The relative change of the parameter and its link targets, told to their owners and OSC.
    void stepNow(Parameter* parameter, int32_t steps, bool up);
    // The queued relative change of the parameter and its link targets.
    void stepQueued(Parameter* parameter, int32_t steps, std::vector<Parameter*>& touched, bool up);
};

}  // namespace quorel
