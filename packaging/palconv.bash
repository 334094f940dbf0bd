# SPDX-License-Identifier: MIT
# bash completion for palconv: its options, the formats after -t and -f,
# folders after -d, and palette files and folders.

_palconv()
{
	local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
	local written='raw act gpl hex txt riff png aco ase'
	local i

	# after --, every word is a file
	for ((i = 1; i < COMP_CWORD; i++)); do
		if [[ ${COMP_WORDS[i]} == -- ]]; then
			mapfile -t COMPREPLY < <(compgen -f -- "$cur")
			return
		fi
	done
	case $prev in
	-t)
		mapfile -t COMPREPLY < <(compgen -W "$written" -- "$cur")
		return
		;;
	-f)
		mapfile -t COMPREPLY < <(compgen -W "$written gif bmp pcx tga aseprite" -- "$cur")
		return
		;;
	-d)
		mapfile -t COMPREPLY < <(compgen -d -- "$cur")
		return
		;;
	-k | -n | -s)
		COMPREPLY=()
		return
		;;
	esac
	if [[ $cur == -* ]]; then
		mapfile -t COMPREPLY < <(compgen -W '-t -f -k -n -s -d -i -h --help --version --' -- "$cur")
		return
	fi
	mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _palconv palconv
