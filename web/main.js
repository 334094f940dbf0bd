// SPDX-License-Identifier: MIT
// The page's controls that belong to no one part: Clear, which asks each
// part to forget what it holds, and gives the focus, if it was in the
// list, to Choose files (Status does so where it was on Clear itself); Show only failures and the filter box,
// which write state.onlyFailures and state.needle; the line-end switch;
// and the form as a new page has it.  Runs last, once every part is made.
//
// Exports: nothing
// Uses: common, state, Programs, Files, List, Details, Status, Downloads, Incoming

$("clear").addEventListener("click", () => {
	const n = state.entries.length;
	const inList = $("results").contains(document.activeElement);
	Programs.drop();
	Incoming.clear();
	state.clears++;
	Files.clear();
	Details.clear();
	List.clear();
	Downloads.clear();
	Status.cleared(n);
	Status.say(true);
	List.draw();
	if (inList)
		$("pick-files").focus();
});
$("failures").addEventListener("change", (e) => {
	state.onlyFailures = e.target.checked;
	List.refilter();
});
$("filter").addEventListener("input", (e) => {
	state.needle = e.target.value.toLowerCase();
	List.refilter();
});

// the line ends change the text links and the text shown, and nothing else
for (const radio of document.querySelectorAll("input[name=ends]"))
	radio.addEventListener("change", () => {
		List.relink();
		if (state.open)
			Details.show(state.open);
	});

// The form as a new page has it: a browser that fills it in again
// after a reload would leave the list and the form apart.  Download
// all's formats are kept for the session.
{
	const windows = /^Win/.test(navigator.platform || "") ||
		(navigator.userAgentData && navigator.userAgentData.platform === "Windows");
	document.querySelector(`input[name=ends][value=${windows ? "crlf" : "lf"}]`).checked = true;
}
document.querySelector("input[name=program][value=auto]").checked = true;
$("failures").checked = false;
$("filter").value = "";
Status.say();
List.draw();
