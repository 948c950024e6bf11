# Writes `count` level files to `dir` (awk -v dir=... -v count=... -f fullLevels.awk), each with
# every one of the 300 cells filled: generic bricks on even rows, whole rich (two-cell) bricks on
# odd rows, varied from file to file. None has a problem. Named level0000.grid, level0001.grid...
BEGIN {
  for (i = 0; i < count; i++) {
    file = sprintf("%s/level%04d.grid", dir, i)
    for (row = 0; row < 15; row++)
      for (column = 0; column < 20; column++) {
        if (row % 2 == 0) printf "%d %d 1 %d\n", row, column, (i + row + column) % 4 > file
        else printf "%d %d 2 %d\n", row, column, 2 * ((int(column / 2) + i) % 4) + column % 2 > file
      }
    close(file)
  }
}
