// SPDX-License-Identifier: MIT
// The page's controls that belong to no one part: Clear, which asks each
// part to forget what it holds, and gives the focus, if it was in the
// list, to Choose files (Status does so where it was on Clear itself); Show only failures and the filter box,
// which write state.onlyFailures and state.needle; Colours' hint; the line-end switch;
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

// Colours takes a number from 1 to 256, or nothing; its hint says what
// else was typed
{
	const hint = $("colours-said").textContent;
	$("colours").addEventListener("change", ({ target }) => {
		const typed = target.value.trim(), n = Number(typed);
		const bad = target.validity.badInput || typed !== "" && !(Number.isInteger(n) && n >= 1 && n <= 256);
		target.setAttribute("aria-invalid", String(bad));
		$("colours-said").textContent = bad ? "Type 1 to 256, or nothing: the files added now keep every colour." : hint;
	});
}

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
$("colours").value = "";
$("filter").value = "";
Status.say();
List.draw();
