# The Japanese manual pages load groff's Japanese rules, so that lines break
# between Japanese characters (man-db does not load them itself).
/^\.\\" Begin generated content:/i\
.if \\n(.g .mso ja.tmac
