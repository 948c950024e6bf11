<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="quellon-bricks" tilewidth="48" tileheight="48" tilecount="40" columns="8">
 <image source="quellon-bricks.png" width="384" height="240"/>
 <tile id="0">
  <properties>
   <property name="category" type="int" value="1"/>
   <property name="name" value="Blue brick"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="1">
  <properties>
   <property name="category" type="int" value="1"/>
   <property name="name" value="Green brick"/>
   <property name="subCategory" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="2">
  <properties>
   <property name="category" type="int" value="1"/>
   <property name="name" value="Red brick"/>
   <property name="subCategory" type="int" value="2"/>
  </properties>
 </tile>
 <tile id="3">
  <properties>
   <property name="category" type="int" value="1"/>
   <property name="name" value="Gray brick"/>
   <property name="subCategory" type="int" value="3"/>
  </properties>
 </tile>
 <tile id="4">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Steel brick"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="5">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Steel brick"/>
   <property name="subCategory" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="6">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Bronze brick"/>
   <property name="subCategory" type="int" value="2"/>
  </properties>
 </tile>
 <tile id="7">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Bronze brick"/>
   <property name="subCategory" type="int" value="3"/>
  </properties>
 </tile>
 <tile id="8">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Silver brick"/>
   <property name="subCategory" type="int" value="4"/>
  </properties>
 </tile>
 <tile id="9">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Silver brick"/>
   <property name="subCategory" type="int" value="5"/>
  </properties>
 </tile>
 <tile id="10">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Gold brick"/>
   <property name="subCategory" type="int" value="6"/>
  </properties>
 </tile>
 <tile id="11">
  <properties>
   <property name="category" type="int" value="2"/>
   <property name="name" value="Gold brick"/>
   <property name="subCategory" type="int" value="7"/>
  </properties>
 </tile>
 <tile id="12">
  <properties>
   <property name="category" type="int" value="3"/>
   <property name="name" value="Bonus coin brick"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="13">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Big ball"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="14">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Speed up"/>
   <property name="subCategory" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="15">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Speed down"/>
   <property name="subCategory" type="int" value="2"/>
  </properties>
 </tile>
 <tile id="16">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Enlarge rims"/>
   <property name="subCategory" type="int" value="3"/>
  </properties>
 </tile>
 <tile id="17">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Shrink rims"/>
   <property name="subCategory" type="int" value="4"/>
  </properties>
 </tile>
 <tile id="18">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Enlarge racket"/>
   <property name="subCategory" type="int" value="5"/>
  </properties>
 </tile>
 <tile id="19">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Shrink racket"/>
   <property name="subCategory" type="int" value="6"/>
  </properties>
 </tile>
 <tile id="20">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="One up"/>
   <property name="subCategory" type="int" value="7"/>
  </properties>
 </tile>
 <tile id="21">
  <properties>
   <property name="category" type="int" value="4"/>
   <property name="name" value="Glue racket"/>
   <property name="subCategory" type="int" value="8"/>
  </properties>
 </tile>
 <tile id="22">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Virgin brick"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="23">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Once hit brick"/>
   <property name="subCategory" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="24">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Twice hit brick"/>
   <property name="subCategory" type="int" value="2"/>
  </properties>
 </tile>
 <tile id="25">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Three times hit brick"/>
   <property name="subCategory" type="int" value="3"/>
  </properties>
 </tile>
 <tile id="26">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Four times hit brick"/>
   <property name="subCategory" type="int" value="4"/>
  </properties>
 </tile>
 <tile id="27">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Five times hit brick"/>
   <property name="subCategory" type="int" value="5"/>
  </properties>
 </tile>
 <tile id="28">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Six times hit brick"/>
   <property name="subCategory" type="int" value="6"/>
  </properties>
 </tile>
 <tile id="29">
  <properties>
   <property name="category" type="int" value="5"/>
   <property name="name" value="Seven times hit brick"/>
   <property name="subCategory" type="int" value="7"/>
  </properties>
 </tile>
 <tile id="30">
  <properties>
   <property name="category" type="int" value="6"/>
   <property name="name" value="Hard brick 1"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="31">
  <properties>
   <property name="category" type="int" value="6"/>
   <property name="name" value="Hard brick 2"/>
   <property name="subCategory" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="32">
  <properties>
   <property name="category" type="int" value="6"/>
   <property name="name" value="Hard brick 3"/>
   <property name="subCategory" type="int" value="2"/>
  </properties>
 </tile>
 <tile id="33">
  <properties>
   <property name="category" type="int" value="7"/>
   <property name="name" value="Ice cube brick"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="34">
  <properties>
   <property name="category" type="int" value="7"/>
   <property name="name" value="Pinguin brick"/>
   <property name="subCategory" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="35">
  <properties>
   <property name="category" type="int" value="8"/>
   <property name="name" value="Skull brick"/>
   <property name="subCategory" type="int" value="0"/>
  </properties>
 </tile>
 <tile id="36">
  <properties>
   <property name="category" type="int" value="8"/>
   <property name="name" value="Lava stone brick 1"/>
   <property name="subCategory" type="int" value="1"/>
  </properties>
 </tile>
 <tile id="37">
  <properties>
   <property name="category" type="int" value="8"/>
   <property name="name" value="Lava stone brick 2"/>
   <property name="subCategory" type="int" value="2"/>
  </properties>
 </tile>
 <tile id="38">
  <properties>
   <property name="category" type="int" value="8"/>
   <property name="name" value="Lava stone brick 3"/>
   <property name="subCategory" type="int" value="3"/>
  </properties>
 </tile>
</tileset>
